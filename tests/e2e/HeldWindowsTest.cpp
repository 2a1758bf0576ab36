// Every window the plug-in opens over its editor (a menu, a list, a box, a dialog, the value box, a file
// dialog) lives on the host's idle calls as the editor does: left open for seconds, the idle calls go on
// returning one after another, and the answer the user gives afterwards reaches what asked for it. A
// state naming a missing skin, set from the host's GUI thread or from another thread, and a skin that fails
// to open tell the user in boxes while every host call has returned. Closing the editor closes them all.
//
// The host logs when each of its calls into the plug-in began and returned; a window that held a call
// would stop the idle calls behind it, which the cases see without timing anything.

#include "tests/e2e/E2EFixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>

namespace E2E
{
// Named, not anonymous: the program is built as one unit with the other cases' files.
namespace HeldWindows
{

using Clock = std::chrono::steady_clock;

bool IsPopup(const SWindowInfo& w)
{
    return w.overrideRedirect;
}

bool IsDialog(const SWindowInfo& w)
{
    return !w.overrideRedirect;
}

std::function<bool(const SWindowInfo&)> Titled(const std::string& title)
{
    return [title](const SWindowInfo& w) { return !w.overrideRedirect && w.title == title; };
}

std::function<bool(const SWindowInfo&)> AnyWindow()
{
    return [](const SWindowInfo&) { return true; };
}

// The state the host saves, made to name a skin of its own (the editor's part of it reads
// <GUI version="1" useDefault="1">).
std::string StateNamingSkin(const std::string& chunk, const std::string& skin)
{
    const std::string global = "useDefault=\"1\"";
    const size_t at = chunk.find(global);
    if (at == std::string::npos)
        return {};
    std::string named = chunk;
    named.replace(at, global.size(), "useDefault=\"0\" skinFile=\"" + skin + "\"");
    return named;
}

// The user's skins folder the module made in the test's home.
std::string UserSkinsFolder()
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(std::getenv("HOME"), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory() && it->path().filename() == "Skins")
            return it->path().string();
    return {};
}

class HeldWindowsE2E : public EditorE2E
{
protected:
    // Leaves the window open while the host idles through five seconds, as a user reading it: the idle
    // calls that begin meanwhile go on returning (a call held by the window would stop every one behind
    // it), and the window is still there afterwards. Prints the longest idle call.
    void HoldOpen(XWindow window, const std::string& what)
    {
        const Clock::time_point since = Clock::now();
        size_t idles = 0;
        Clock::duration longest{};
        const bool idled = WaitUntil(
            [&]
            {
                idles = 0;
                longest = {};
                Clock::time_point last = since;
                for (const SDispatch& call : Host().GetDispatches())
                    if (call.opcode == effEditIdle && call.start >= since)
                    {
                        ++idles;
                        longest = std::max(longest, call.end - call.start);
                        last = std::max(last, call.end);
                    }
                return idles >= 25 && last - since >= std::chrono::seconds(5);
            },
            90000);
        EXPECT_TRUE(idled) << what << ": the host's idle calls go on returning while it is open (" << idles
                           << " returned)";
        EXPECT_TRUE(GUIResponds(5000)) << what << ": the host's GUI thread is free";
        SWindowInfo still;
        EXPECT_TRUE(WaitForWindow([&](const SWindowInfo& w) { return w.window == window; }, still, 2000))
            << what << " is still open";
        std::cout << "[ held     ] " << what << ": " << idles << " idle calls, the longest "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms\n";
    }

    // Opens a menu with a click, the way the user does, and waits until it holds the keys.
    bool OpenMenuBy(const SPoint& at, unsigned int button, SWindowInfo& menu)
    {
        Screen().Click(at, button);
        return WaitForWindow(IsPopup, menu) && WaitUntil([&] { return Screen().IsKeyboardGrabbed(); });
    }

    void Tap(const std::vector<unsigned long>& keys)
    {
        for (const unsigned long key : keys)
            Screen().TapKey(key);
    }

    bool GUIFree()
    {
        return WaitUntil([&] { return GUIResponds(); });
    }

    // A controller's value reaches In Gain when it is assigned to it.
    bool ControllerMovesGain(int channel, int number)
    {
        for (const int value : {127, 0})
            if (!WaitUntil(
                    [&]
                    {
                        Host().Process(1, {CHost::ControlChange(channel, number, value)});
                        return std::abs(HostValue(Param::kInGain) - float(value) / 127.0f) < 1e-3f;
                    }))
                return false;
        return true;
    }

    std::string PresetPath(const char* name) const
    {
        return std::string(std::getenv("HOME")) + "/" + name + "-" + VariantName(GetParam()) + ".preset";
    }
};

INSTANTIATE_TEST_SUITE_P(Modules, HeldWindowsE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

TEST_P(HeldWindowsE2E, MenusAndListsLeftOpenHoldNoCallAndTheirPickStillActs)
{
    // The main menu, read for a while, then "Check for Updates": with no program to open pages, a box says
    // where the page is; it too may stay open.
    SWindowInfo menu;
    ASSERT_TRUE(OpenMenuBy(AtAction("OpenMenu"), 1, menu)) << "the main menu opens";
    HoldOpen(menu.window, "the main menu");
    SavePicture(menu.window, "held-main-menu");
    Tap(MenuKeys(Layout().GetMainMenu(), {"Check for Updates"}));
    SWindowInfo box;
    ASSERT_TRUE(WaitForWindow(Titled("Check for Updates"), box)) << "the pick runs its item";
    EXPECT_TRUE(WaitForNoWindow(IsPopup));
    WaitSettled();
    SavePicture(box.window, "held-information-box");
    Screen().SaveScreenPng(std::string("screen-held-information-box-") + VariantName(Variant()));
    HoldOpen(box.window, "an information box");
    ASSERT_TRUE(WaitForKeys(box.window));
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitForNoWindow(AnyWindow())) << "the box closes";
    ASSERT_TRUE(GUIFree());

    // A control's menu, then "MIDI Learn": the next controller steers In Gain.
    const SPoint knob = At(Param::kInGain);
    ASSERT_TRUE(OpenMenuBy(knob, 3, menu)) << "the control's menu opens";
    HoldOpen(menu.window, "a control's menu");
    std::vector<SMenuItem> items(1);
    items[0].title = "MIDI Learn";
    Tap(MenuKeys(items, {"MIDI Learn"}));
    ASSERT_TRUE(WaitForNoWindow(IsPopup));
    EXPECT_TRUE(ControllerMovesGain(6, 41)) << "the pick reached MIDI learn";

    // A list opens under its box, left edges in line, and its pick is one edit of the parameter.
    const int32_t sideChain = ParameterIndex("Side Chain");
    Host().SetParameter(sideChain, 0.0f);
    ASSERT_TRUE(WaitSettled());
    const SRect listBox = Layout().Control(sideChain);
    ASSERT_FALSE(listBox.IsEmpty());
    const SPoint origin = Screen().EditorOrigin();
    ASSERT_TRUE(OpenMenuBy(At(sideChain), 1, menu)) << "the list opens";
    menu = Screen().Describe(menu.window);
    EXPECT_NEAR(menu.rect.x, origin.x + listBox.x, 1) << "under its box, left edges in line";
    EXPECT_NEAR(menu.rect.y, origin.y + listBox.y + listBox.height, 1)
        << "its frame starts where the box ends";
    HoldOpen(menu.window, "a list");
    Screen().SaveScreenPng(std::string("screen-held-list-") + VariantName(Variant()));
    const size_t edits = Host().CallsOf(audioMasterEndEdit, sideChain).size();
    Tap({XK_Down, XK_Down, XK_Return});
    ASSERT_TRUE(WaitForNoWindow(IsPopup));
    EXPECT_TRUE(WaitUntil([&] { return HostValue(sideChain) > 0.0f; })) << "the second entry is picked";
    EXPECT_TRUE(WaitUntil([&] { return Host().CallsOf(audioMasterEndEdit, sideChain).size() > edits; }))
        << "the pick is the user's edit";
    EXPECT_TRUE(GUIFree());
}

TEST_P(HeldWindowsE2E, DialogsAndBoxesLeftOpenHoldNoCallAndTheirAnswerReachesTheirCaller)
{
    const int32_t gain = Param::kInGain;

    // The global settings: read for a while, then MIDI learn on In Gain and Ok.
    {
        SWindowInfo dialog;
        ASSERT_TRUE(ChooseMainMenuItem({"Global Settings..."}));
        ASSERT_TRUE(WaitForWindow(IsDialog, dialog)) << "the settings open";
        WaitSettled();
        dialog = Screen().Describe(dialog.window);
        Screen().SaveScreenPng(std::string("screen-held-settings-") + VariantName(Variant()));
        HoldOpen(dialog.window, "the settings dialog");
        const SSettingsLayout& layout = Layout().GetSettings();
        const auto inDialog = [&](const SRect& rect) {
            return SPoint{dialog.rect.x + rect.Centre().x, dialog.rect.y + rect.Centre().y};
        };
        Screen().Click(inDialog(layout.controlInputTab));
        WaitSettled();
        const std::vector<uint32_t> before = Screen().Grab(dialog.window, layout.learn.at(gain));
        Screen().Click(inDialog(layout.learn.at(gain)));
        ASSERT_TRUE(WaitUntil([&] { return Screen().Grab(dialog.window, layout.learn.at(gain)) != before; }))
            << "Learn takes the click";
        Host().Process(2, {CHost::ControlChange(4, 22, 10)});
        WaitSettled();
        Screen().Click(inDialog(layout.ok));
        ASSERT_TRUE(WaitForNoWindow(IsDialog)) << "Ok closes the settings";
        EXPECT_TRUE(ControllerMovesGain(4, 22)) << "Ok applied what was learnt";
    }

    // The about box: read for a while, then Escape.
    {
        SWindowInfo about;
        ASSERT_TRUE(ChooseMainMenuItem({"About"}));
        ASSERT_TRUE(WaitForWindow(IsDialog, about));
        HoldOpen(about.window, "the about box");
        ASSERT_TRUE(WaitForKeys(about.window));
        Screen().TapKey(XK_Escape);
        EXPECT_TRUE(WaitForNoWindow(AnyWindow())) << "the about box closes";
        ASSERT_TRUE(GUIFree());
    }

    // The preset file dialogs and the box between them, each read for a while: "Save As..." over a file
    // asks first, "Replace" writes Drive's value there, and "Load..." brings it back (In Gain stays as it
    // is through preset loads).
    const int32_t drive = ParameterIndex("Drive");
    const std::string preset = PresetPath("held");
    std::ofstream(preset) << "an older file";
    Host().SetParameter(drive, 0.75f);
    {
        SWindowInfo dialog;
        ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Save As..."}));
        ASSERT_TRUE(WaitForWindow(IsDialog, dialog)) << "the save dialog opens";
        HoldOpen(dialog.window, "a save dialog");
        ASSERT_TRUE(WaitForKeys(dialog.window));
        Screen().Type(preset);
        Screen().TapKey(XK_Return);
        SWindowInfo ask;
        ASSERT_TRUE(WaitForWindow(
            [&](const SWindowInfo& w) { return IsDialog(w) && w.window != dialog.window; }, ask))
            << "a box asks before replacing the file";
        WaitSettled();
        SavePicture(ask.window, "held-replace-box");
        Screen().SaveScreenPng(std::string("screen-held-replace-box-") + VariantName(Variant()));
        HoldOpen(ask.window, "the box asking to replace a file");
        ASSERT_TRUE(WaitForKeys(ask.window));
        Screen().TapKey(XK_Return);  // "Replace", its first button
        EXPECT_TRUE(WaitForNoWindow(AnyWindow())) << "the box and the dialog close";
        ASSERT_TRUE(GUIFree());
        const auto savedFile = [&]
        {
            std::ifstream file(preset);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        };
        EXPECT_TRUE(WaitUntil([&] { return savedFile().find("<Preset") != std::string::npos; }))
            << "Replace writes the preset over the file";
    }

    Host().SetParameter(drive, 0.5f);
    SWindowInfo load;
    ASSERT_TRUE(ChooseMainMenuItem({"Presets", "Load..."}));
    ASSERT_TRUE(WaitForWindow(IsDialog, load));
    HoldOpen(load.window, "an open dialog");
    ASSERT_TRUE(WaitForKeys(load.window));
    Screen().Type(preset);
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitForNoWindow(AnyWindow()));
    EXPECT_TRUE(WaitUntil([&] { return std::abs(HostValue(drive) - 0.75f) < 1e-3f; }))
        << "the chosen preset is loaded: Drive reads " << HostValue(drive);
    std::remove(preset.c_str());

    // The value box: read for a while, then a value typed in.
    const int32_t frequency = ParameterIndex("Pre P3 Frequency");
    const std::string name = Layout().ParameterName(frequency);
    Screen().DoubleClick(At(frequency));
    SWindowInfo box;
    ASSERT_TRUE(WaitForWindow(Titled(name), box)) << "the value box opens";
    WaitSettled();
    Screen().SaveScreenPng(std::string("screen-held-value-box-") + VariantName(Variant()));
    HoldOpen(box.window, "the value box");
    ASSERT_TRUE(WaitForKeys(box.window));
    Screen().Type("2k");
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitForNoWindow(Titled(name)));
    EXPECT_TRUE(WaitUntil([&] { return Host().GetParameterShown(frequency) == "2.00 kHz"; }))
        << Host().GetParameterShown(frequency);
}

TEST_P(HeldWindowsE2E, AStateNamingAMissingSkinTellsItOnceEveryCallHasReturned)
{
    const std::string missing = std::string(std::getenv("HOME")) + "/no-such-skin-" + VariantName(Variant());
    const std::string state = Host().GetChunk();
    const auto tellsAndGoes = [&](const std::string& what)
    {
        SWindowInfo box;
        if (!WaitForWindow(Titled("Skin Not Loaded"), box))
            return false;
        HoldOpen(box.window, what);
        if (!WaitForKeys(box.window))
            return false;
        Screen().TapKey(XK_Return);
        return WaitForNoWindow(AnyWindow()) && GUIFree();
    };

    // From the host's GUI thread.
    const std::string fromGUI = StateNamingSkin(state, missing + "-gui.xml");
    ASSERT_FALSE(fromGUI.empty());
    ASSERT_TRUE(Host().SetChunk(fromGUI)) << "the restore returns";
    EXPECT_TRUE(tellsAndGoes("the notice of a state set on the GUI thread"));

    // From another thread, as a host restoring a project in the background: the call returns before the
    // notice shows, which then waits on the GUI thread like any box.
    const std::string fromWorker = StateNamingSkin(state, missing + "-worker.xml");
    std::future<bool> restored =
        std::async(std::launch::async, [&] { return Host().SetChunkOnThisThread(fromWorker); });
    ASSERT_EQ(restored.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the restore returns";
    EXPECT_TRUE(restored.get());
    EXPECT_TRUE(tellsAndGoes("the notice of a state set on another thread"));

    // The skin stayed, whole.
    EXPECT_TRUE(WaitPainted());
}

TEST_P(HeldWindowsE2E, ASkinThatFailsFallsBackStepByStepWithoutHoldingTheOpen)
{
    // A skin in the user's skins folder that is no skin, named by the state restored while the editor is
    // closed: the next open tries it.
    const std::string folder = UserSkinsFolder();
    ASSERT_FALSE(folder.empty()) << "the module made the user's skins folder";
    const std::string broken = folder + "/broken-" + VariantName(Variant()) + ".xml";
    std::ofstream(broken) << "<SKIN><WIDGET";
    CloseEditor();
    const std::string state = StateNamingSkin(Host().GetChunk(), broken);
    ASSERT_FALSE(state.empty());
    ASSERT_TRUE(Host().SetChunk(state));

    const auto opensToTheError = [&]
    {
        Host().ClearDispatches();
        if (!Host().OpenEditor(Screen().GetContainer()))
            return false;
        SWindowInfo error;
        if (!WaitForWindow(Titled("Error"), error))
            return false;
        // Every call the host made has returned, the open among them.
        const std::vector<SDispatch> calls = Host().GetDispatches();
        return std::any_of(calls.begin(), calls.end(),
                           [](const SDispatch& c) { return c.opcode == effEditOpen; });
    };

    // Closing the editor on the first step closes its box.
    ASSERT_TRUE(opensToTheError()) << "the open returns, then the error shows";
    CloseEditor();
    EXPECT_TRUE(WaitForNoWindow(AnyWindow())) << "the box goes with the editor";
    ASSERT_TRUE(GUIFree());

    // Each step in turn: the error, the skin dialog (cancelled), the note that the global skin loads, and
    // the global skin (the factory one) painted.
    ASSERT_TRUE(opensToTheError()) << "a new open starts again";
    SWindowInfo step;
    ASSERT_TRUE(WaitForWindow(Titled("Error"), step));
    WaitSettled();
    SavePicture(step.window, "fallback-error");
    HoldOpen(step.window, "the error of a failed skin");
    ASSERT_TRUE(WaitForKeys(step.window));
    Screen().TapKey(XK_Return);
    ASSERT_TRUE(WaitForWindow(Titled("Choose skin for current preset"), step)) << "then the skin dialog";
    EXPECT_TRUE(GUIFree());
    ASSERT_TRUE(WaitForKeys(step.window));
    Screen().TapKey(XK_Escape);
    ASSERT_TRUE(WaitForWindow(Titled("Information"), step)) << "then the note of the global skin";
    WaitSettled();
    SavePicture(step.window, "fallback-global-skin");
    ASSERT_TRUE(WaitForKeys(step.window));
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitForNoWindow(AnyWindow()));
    EXPECT_TRUE(WaitPainted()) << "the global skin shows";
    EXPECT_NE(Host().GetChunk().find("useDefault=\"1\""), std::string::npos)
        << "the state uses the global skin";
    std::remove(broken.c_str());
}

TEST_P(HeldWindowsE2E, ClosingTheEditorClosesEveryWindowItOpened)
{
    const std::string preset = PresetPath("closing");
    std::ofstream(preset) << "";
    const int32_t frequency = ParameterIndex("Pre P3 Frequency");
    struct
    {
        const char* name;
        std::function<bool()> open;
    } cases[] = {
        {"main menu",
         [&]
         {
             SWindowInfo menu;
             return OpenMenuBy(AtAction("OpenMenu"), 1, menu);
         }},
        {"control menu",
         [&]
         {
             SWindowInfo menu;
             return OpenMenuBy(At(Param::kInGain), 3, menu);
         }},
        {"list",
         [&]
         {
             SWindowInfo menu;
             return OpenMenuBy(At(ParameterIndex("Side Chain")), 1, menu);
         }},
        {"settings", [&] { return ChooseMainMenuItem({"Preset Settings..."}); }},
        {"about", [&] { return ChooseMainMenuItem({"About"}); }},
        {"information box", [&] { return ChooseMainMenuItem({"Check for Updates"}); }},
        {"value box",
         [&]
         {
             Screen().DoubleClick(At(frequency));
             return true;
         }},
        {"file dialog",
         [&] {
             return ChooseMainMenuItem({"Presets", "Save As..."});
         }},
        {"box over a file dialog",
         [&]
         {
             SWindowInfo dialog;
             if (!ChooseMainMenuItem({"Presets", "Save As..."}) || !WaitForWindow(IsDialog, dialog) ||
                 !WaitForKeys(dialog.window))
                 return false;
             Screen().Type(preset);
             Screen().TapKey(XK_Return);
             return WaitUntil([&] { return PluginTopLevels().size() == 2; });
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open());
        SWindowInfo shown;
        ASSERT_TRUE(WaitForWindow(AnyWindow(), shown)) << "it opens";
        CloseEditor();
        EXPECT_TRUE(WaitForNoWindow(AnyWindow())) << "it goes with the editor";
        ASSERT_TRUE(GUIFree());
        ASSERT_TRUE(OpenEditor()) << "the editor opens again";
    }
    std::remove(preset.c_str());
}

}  // namespace HeldWindows
}  // namespace E2E
