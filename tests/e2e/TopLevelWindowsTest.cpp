// Every top-level window of the plug-in, as a window manager sees it: its size hints give the size its
// content has (when it maps and after it changes), it is transient for the host's window, it has a title,
// and a dialog opens centred over the editor. Pop-up menus are the plug-in's own business (override-
// redirect): they show at their content's size.

#include "tests/e2e/E2EFixture.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace E2E
{
namespace
{

// Size hints of a window whose size the user cannot change: minimum = maximum.
bool IsFixedSize(const SWindowInfo& w)
{
    return (w.hintFlags & PMinSize) && (w.hintFlags & PMaxSize) && w.minWidth == w.maxWidth &&
           w.minHeight == w.maxHeight;
}

class CWindowChecks
{
public:
    CWindowChecks(CScreen& screen, XWindow host) : m_screen(screen), m_host(host) {}

    // What a window manager needs to show the window as the plug-in lays it out.
    void ExpectManagedAtItsSize(const SWindowInfo& w) const
    {
        EXPECT_FALSE(w.title.empty()) << "a title";
        EXPECT_EQ(w.transientFor, m_host) << "transient for the host's window";
        EXPECT_GT(w.rect.width, 40) << "not a mark of a window";
        EXPECT_GT(w.rect.height, 16) << "not a mark of a window";
        if (IsFixedSize(w))
        {
            EXPECT_EQ(w.minWidth, w.rect.width) << "the hints give the size the window has";
            EXPECT_EQ(w.minHeight, w.rect.height) << "the hints give the size the window has";
        }
        else
        {
            EXPECT_LE(w.minWidth, w.rect.width);
            EXPECT_LE(w.minHeight, w.rect.height);
        }
    }

    // Centred over the editor, up to the window manager's frame (its title bar moves the content down).
    void ExpectCentredOverEditor(const SWindowInfo& w, int editorWidth, int editorHeight) const
    {
        const SPoint origin = m_screen.EditorOrigin();
        const SPoint editorCentre{origin.x + editorWidth / 2, origin.y + editorHeight / 2};
        const SPoint centre = w.rect.Centre();
        EXPECT_NEAR(centre.x, editorCentre.x, 16) << "centred over the editor";
        EXPECT_NEAR(centre.y, editorCentre.y, 40) << "centred over the editor";
    }

private:
    CScreen& m_screen;
    XWindow m_host;
};

bool IsDialog(const SWindowInfo& w)
{
    return !w.overrideRedirect;
}

TEST_P(EditorE2E, EveryWindowOfThePluginShowsAtItsSizeOverTheHost)
{
    const bool managed = HasWindowManager();
    const CWindowChecks checks(Screen(), Screen().GetHostWindow());
    const int width = Layout().GetWidth(), height = Layout().GetHeight();

    // A file that is no preset, for the error message of a failed load.
    const std::string badPreset = std::string(std::getenv("HOME")) + "/not-a-preset.preset";
    std::ofstream(badPreset) << "this is no preset";

    struct
    {
        const char* name;
        std::function<bool()> open;
        bool centred;
        // Keys that close it; the last key may leave another window to check (none here).
        unsigned long closeKey;
    } cases[] = {
        {"about", [&] { return ChooseMainMenuItem({"About"}); }, true, XK_Escape},
        {"global-settings", [&] { return ChooseMainMenuItem({"Global Settings..."}); }, true, XK_Escape},
        {"preset-settings", [&] { return ChooseMainMenuItem({"Preset Settings..."}); }, true, XK_Escape},
        {"load-skin",
         [&] {
             return ChooseMainMenuItem({"Preset Skin", "Load..."});
         },
         true, XK_Escape},
        {"save-preset",
         [&] {
             return ChooseMainMenuItem({"Presets", "Save As..."});
         },
         true, XK_Escape},
        {"preset-error",
         [&]
         {
             SWindowInfo dialog;
             if (!ChooseMainMenuItem({"Presets", "Load..."}) || !WaitForWindow(IsDialog, dialog) ||
                 !WaitForKeys(dialog.window))
                 return false;
             Screen().Type(badPreset);
             Screen().TapKey(XK_Return);
             // The file dialog goes, the message comes.
             return WaitForWindow(
                 [&](const SWindowInfo& w) { return IsDialog(w) && w.window != dialog.window; }, dialog);
         },
         true, XK_Return},
        {"value-box",
         [&]
         {
             Screen().DoubleClick(At(Param::kInGain));
             return true;
         },
         false, XK_Escape},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open());
        SWindowInfo w;
        ASSERT_TRUE(WaitForWindow(IsDialog, w)) << "the window opens";
        // The window manager has placed and sized it once it reads its frame back.
        WaitUntil([&] { return Screen().Describe(w.window).rect.width > 1; }, 2000);
        WaitSettled();
        w = Screen().Describe(w.window);
        if (managed)
        {
            checks.ExpectManagedAtItsSize(w);
            if (c.centred)
                checks.ExpectCentredOverEditor(w, width, height);
        }
        SavePicture(w.window, std::string("window-") + c.name);
        if (managed)
            Screen().SaveScreenPng(std::string("screen-") + c.name + "-" + VariantName(Variant()));
        EXPECT_TRUE(WaitForKeys(w.window)) << "it has the keys";
        Screen().TapKey(c.closeKey);
        EXPECT_TRUE(WaitForNoWindow(IsDialog)) << "it closes";
        EXPECT_TRUE(WaitUntil([&] { return GUIResponds(); })) << "the editor is free again";
    }

    // The main menu and a submenu: pop-ups at their content's size, on the screen.
    Screen().Click(AtAction("OpenMenu"));
    SWindowInfo menu;
    ASSERT_TRUE(WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu));
    ASSERT_TRUE(WaitUntil([&] { return Screen().IsKeyboardGrabbed(); })) << "the menu takes the keys";
    Screen().TapKey(XK_Down);
    Screen().TapKey(XK_Right);
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            int popups = 0;
            for (const SWindowInfo& w : Screen().PluginWindows())
                popups += w.overrideRedirect;
            return popups == 2;
        }));
    for (const SWindowInfo& w : Screen().PluginWindows())
    {
        EXPECT_TRUE(w.overrideRedirect) << w.title;
        EXPECT_GE(w.rect.width, 120);
        EXPECT_GE(w.rect.height, 30);
        EXPECT_GE(w.rect.x, 0);
        EXPECT_GE(w.rect.y, 0);
    }
    Screen().SaveScreenPng(std::string("screen-menu-") + VariantName(Variant()));
    Screen().TapKey(XK_Escape);
    Screen().TapKey(XK_Escape);
    EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo& w) { return w.overrideRedirect; }));
    std::remove(badPreset.c_str());
}

// The presets menu and the main menu open at the mouse, where the user clicked: their top-left corner
// there (moved left or up as far as the screen asks).
TEST_P(EditorE2E, ThePresetsAndMainMenusOpenAtTheMouse)
{
    const int screenWidth = DisplayWidth(Screen().GetDisplay(), DefaultScreen(Screen().GetDisplay()));
    const int screenHeight = DisplayHeight(Screen().GetDisplay(), DefaultScreen(Screen().GetDisplay()));
    for (const char* action : {"OpenPresetsMenu", "OpenMenu"})
    {
        SCOPED_TRACE(action);
        const SPoint click = AtAction(action);
        Screen().Click(click);
        SWindowInfo menu;
        ASSERT_TRUE(WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu));
        ASSERT_TRUE(WaitUntil([&] { return Screen().IsKeyboardGrabbed(); })) << "the menu takes the keys";
        WaitSettled();
        menu = Screen().Describe(menu.window);
        const int x = std::min(click.x, screenWidth - menu.rect.width);
        const int y = std::min(click.y, screenHeight - menu.rect.height);
        EXPECT_NEAR(menu.rect.x, x, 2) << "at the click " << click.x << "," << click.y;
        // Its edge a few pixels above the pointer, the first item under it.
        EXPECT_NEAR(menu.rect.y, y, 6) << "at the click " << click.x << "," << click.y;
        Screen().SaveScreenPng(std::string("screen-menu-at-the-mouse-") + action + "-" + VariantName(Variant()));
        Screen().TapKey(XK_Escape);
        EXPECT_TRUE(WaitForNoWindow([](const SWindowInfo& w) { return w.overrideRedirect; }));
    }
}

// Return answers every window of the editor as its default button would (Escape cancels): the settings
// dialogs confirm, the control settings and the about box close.
TEST_P(EditorE2E, ReturnAnswersTheSettingsControlAndAboutWindows)
{
    // The control menu of an input: "Enable Automation" is for outputs only.
    std::vector<SMenuItem> controlMenu;
    for (const char* title : {"MIDI Learn", "MIDI Unlearn", "Enable Automation", "Control Settings...",
                              "All Controls Settings..."})
    {
        SMenuItem item;
        item.title = title;
        item.enabled = std::string(title) != "Enable Automation";
        controlMenu.push_back(item);
    }
    struct
    {
        const char* name;
        std::function<bool()> open;
    } cases[] = {
        {"preset settings", [&] { return ChooseMainMenuItem({"Preset Settings..."}); }},
        {"global settings", [&] { return ChooseMainMenuItem({"Global Settings..."}); }},
        {"about", [&] { return ChooseMainMenuItem({"About"}); }},
        {"control settings",
         [&]
         {
             Screen().Click(At(Param::kInGain), 3);
             SWindowInfo menu;
             if (!WaitForWindow([](const SWindowInfo& w) { return w.overrideRedirect; }, menu) ||
                 !WaitUntil([&] { return Screen().IsKeyboardGrabbed(); }))
                 return false;
             for (const unsigned long key : MenuKeys(controlMenu, {"Control Settings..."}))
                 Screen().TapKey(key);
             return true;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open());
        SWindowInfo w;
        ASSERT_TRUE(WaitForWindow(IsDialog, w)) << "the window opens";
        ASSERT_TRUE(WaitForKeys(w.window));
        WaitSettled();
        Screen().TapKey(XK_Return);
        EXPECT_TRUE(WaitForNoWindow(IsDialog, 5000)) << "Return answers it";
        if (!WaitForNoWindow(IsDialog, 1000))
            Screen().TapKey(XK_Escape);
        ASSERT_TRUE(WaitForNoWindow(IsDialog));
        EXPECT_TRUE(WaitUntil([&] { return GUIResponds(); }));
    }
}

// The notice of a state naming a skin that is not there opens over the editor, as every window of the
// editor does: told while the editor is open, and at the next open when the state came while it was
// closed, also when the host opens the editor in a new window that it shows (and the window manager
// places) only afterwards.
TEST_P(EditorE2E, TheSkinNotLoadedNoticeOpensOverTheEditor)
{
    const std::string state = Host().GetChunk();
    const auto naming = [&](const std::string& skin)
    {
        std::string named = state;
        const std::string global = "useDefault=\"1\"";
        const size_t at = named.find(global);
        if (at != std::string::npos)
            named.replace(at, global.size(), "useDefault=\"0\" skinFile=\"" + skin + "\"");
        return named;
    };
    const std::string missing = std::string(std::getenv("HOME")) + "/no-skin-" + VariantName(Variant());
    enum class EWay
    {
        kWhileOpen,
        kWhileClosed,
        kInANewWindowShownLater,
    };
    const struct
    {
        EWay way;
        const char* name;
    } ways[] = {{EWay::kWhileOpen, "open"},
                {EWay::kWhileClosed, "at-open"},
                {EWay::kInANewWindowShownLater, "in-a-new-window"}};
    for (const auto& w : ways)
    {
        SCOPED_TRACE(w.name);
        const std::string named = naming(missing + "-" + w.name + ".xml");
        switch (w.way)
        {
            case EWay::kWhileOpen:
                ASSERT_TRUE(Host().SetChunk(named));
                break;
            case EWay::kWhileClosed:
                CloseEditor();
                ASSERT_TRUE(Host().SetChunk(named));
                ASSERT_TRUE(OpenEditor());
                break;
            case EWay::kInANewWindowShownLater:
            {
                CloseEditor();
                Screen().DestroyHostWindow();
                ASSERT_TRUE(Host().SetChunk(named));
                ASSERT_TRUE(Screen().CreateHostWindow(Layout().GetWidth(), Layout().GetHeight(), false));
                ASSERT_TRUE(Host().OpenEditor(Screen().GetContainer()));
                // The host idles the editor a while before it shows its window.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ASSERT_TRUE(Screen().MapHostWindow());
                ASSERT_TRUE(WaitPainted());
                break;
            }
        }
        SWindowInfo notice;
        ASSERT_TRUE(WaitForWindow([](const SWindowInfo& i) { return i.title == "Skin Not Loaded"; }, notice));
        WaitUntil([&] { return Screen().Describe(notice.window).rect.width > 1; }, 2000);
        WaitSettled();
        notice = Screen().Describe(notice.window);
        if (HasWindowManager())
        {
            const CWindowChecks checks(Screen(), Screen().GetHostWindow());
            checks.ExpectManagedAtItsSize(notice);
            checks.ExpectCentredOverEditor(notice, Layout().GetWidth(), Layout().GetHeight());
        }
        Screen().SaveScreenPng(std::string("screen-skin-not-loaded-") + w.name + "-" + VariantName(Variant()));
        ASSERT_TRUE(WaitForKeys(notice.window));
        Screen().TapKey(XK_Return);
        ASSERT_TRUE(WaitForNoWindow(IsDialog));
    }
}

}  // namespace
}  // namespace E2E
