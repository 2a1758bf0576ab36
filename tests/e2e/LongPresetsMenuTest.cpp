// A user's long presets list, on a large and on a small screen with a panel along its bottom: the presets
// menu and the main menu's Presets submenu are held to the work area, and every entry stays in reach. The
// entries after the presets are chosen by the wheel, by the keys (End, Up) and by resting on the lower scroll
// mark, the last preset by the keys; with 5 000 presets the menu lists 4 096 items and says so at its end.

#include "tests/e2e/E2EFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gui/Menu.h"
#include "gui/x11/X11Menu.h"

namespace E2E
{
namespace LongPresetsMenu
{

constexpr int kPanelHeight = 40;
constexpr uint32_t kHighlight = 0x3373D9;

std::vector<long> Cardinals(Display* display, Window window, const char* name, long most)
{
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// A panel along the bottom of the screen, as a desktop's task bar: a dock that reserves its height.
class CBottomPanel
{
public:
    explicit CBottomPanel(Display* display) : m_display(display)
    {
        const int screen = DefaultScreen(display);
        const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0x404040;
        m_window = XCreateWindow(display, DefaultRootWindow(display), 0, height - kPanelHeight, unsigned(width),
                                 kPanelHeight, 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                                 &attributes);
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        const long strut[12] = {0, 0, 0, kPanelHeight, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = 0;
        hints.y = height - kPanelHeight;
        XSetWMNormalHints(display, m_window, &hints);
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    ~CBottomPanel()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    CBottomPanel(const CBottomPanel&) = delete;
    CBottomPanel& operator=(const CBottomPanel&) = delete;
    XWindow GetWindow() const { return m_window; }

private:
    Display* m_display;
    Window m_window = 0;
};

// The user's presets folder the module made in the test's home.
std::string UserPresetsFolder()
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(std::getenv("HOME"), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_directory() && it->path().filename() == "Presets")
            return it->path().string();
    return {};
}

std::string PresetName(CHost& host)
{
    const std::string chunk = host.GetChunk();
    const size_t at = chunk.find("progName=\"");
    return at == std::string::npos ? std::string() : chunk.substr(at + 10, chunk.find('"', at + 10) - at - 10);
}

// Where the entries at the end of the presets menu are once it shows its end: how far the top of each lies
// above the end of the last entry, laid out by the toolkit's own menu. The entries: the last preset listed,
// the line that says the rest is not shown (only when the list is cut), then the fixed entries.
class CMenuEnd
{
public:
    explicit CMenuEnd(bool cut)
    {
        m_menu.AddItem("last preset", nullptr);
        if (cut)
            m_menu.AddItem(Tarsk::GUI::kItemsNotShownText, nullptr);
        for (const char* title : {"-", "MIDI Program Change", "-", "Load...", "Save", "Save As...", "-", "Copy",
                                  "Paste", "-", "Save As User Default", "Clear User Default"})
            if (std::string(title) == "-")
                m_menu.AddSeparator();
            else
                m_menu.AddItem(title, nullptr);
    }
    // The distance of the entry's top above the end, and its height.
    int DistanceAboveEnd(const std::string& title) const
    {
        const Tarsk::Core::C2DRectangle last = m_menu.GetItemRect(m_menu.GetCount() - 1);
        return last.origin.y + last.size.height - m_menu.GetItemRect(Index(title)).origin.y;
    }
    int Height(const std::string& title) const { return m_menu.GetItemRect(Index(title)).size.height; }

private:
    int32_t Index(const std::string& title) const
    {
        for (int32_t i = 0; i < m_menu.GetCount(); ++i)
            if (m_menu.GetItem(i)->title == title)
                return i;
        ADD_FAILURE() << "no entry " << title;
        return 0;
    }
    Tarsk::GUI::CX11Menu m_menu;
};

class LongPresetsMenuE2E : public ScreenSizeE2E
{
protected:
    // The case on a screen of the size with so many presets.
    void EveryEntryInReach(int presets);

    // A preset of the factory's, written as the user's presets "Long 0001" ... "Long <count>".
    void WritePresets(int count)
    {
        const std::string module = ModulePath(Variant());
        std::ifstream factory(module.substr(0, module.rfind(".so")) + " data/Presets/Drive/Crunch.preset");
        const std::string content((std::istreambuf_iterator<char>(factory)), std::istreambuf_iterator<char>());
        ASSERT_NE(content.find("<Preset"), std::string::npos) << "a factory preset to copy";
        m_presets = UserPresetsFolder();
        ASSERT_FALSE(m_presets.empty()) << "the module made its user presets folder";
        // Each named as its file: a loaded preset's name tells which one it was.
        const size_t name = content.find("progName=\"") + 10, nameEnd = content.find('"', name);
        ASSERT_NE(nameEnd, std::string::npos);
        char title[32];
        for (int i = 1; i <= count; ++i)
        {
            std::snprintf(title, sizeof(title), "Long %04d", i);
            std::ofstream(m_presets + "/" + title + ".preset")
                << content.substr(0, name) << title << content.substr(nameEnd);
        }
    }

    // The window manager's work area, once it keeps the panel out of it.
    bool WaitWorkArea()
    {
        Display* display = Screen().GetDisplay();
        const int height = DisplayHeight(display, DefaultScreen(display));
        return WaitUntil(
            [&]
            {
                const std::vector<long> values = Cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA", 4);
                if (values.size() < 4 || values[1] + values[3] != height - kPanelHeight)
                    return false;
                m_area = SRect{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
                return true;
            });
    }

    // The menus up now, the first opened first (a tooltip is no menu).
    std::vector<SWindowInfo> Popups()
    {
        Display* display = Screen().GetDisplay();
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom popup = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        const Atom dropDown = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False);
        std::vector<SWindowInfo> popups;
        for (const SWindowInfo& window : Screen().PluginWindows())
        {
            if (!window.overrideRedirect)
                continue;
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window.window, type, 0, 1, False, XA_ATOM, &actual, &format, &count,
                                   &after, &data) == Success &&
                data && count == 1 && format == 32)
            {
                const Atom kind = Atom(*reinterpret_cast<unsigned long*>(data));
                if (kind == popup || kind == dropDown)
                    popups.push_back(window);
            }
            if (data)
                XFree(data);
        }
        return popups;
    }

    // Opens the presets menu by its field; the menu once it holds the keys and is painted.
    bool OpenPresetsMenu(SWindowInfo& menu)
    {
        Screen().Click(AtAction("OpenPresetsMenu"));
        return WaitForMenus(1, menu);
    }

    // Opens the main menu and, by the keys, its Presets submenu; the submenu once it is painted.
    bool OpenMainMenuPresets(SWindowInfo& submenu, SWindowInfo& main)
    {
        std::vector<unsigned long> keys = MenuKeys(Layout().GetMainMenu(), {"Presets", "Load..."});
        const auto right = std::find(keys.begin(), keys.end(), XK_Right);
        EXPECT_NE(right, keys.end()) << "the main menu has a Presets submenu";
        if (right == keys.end())
            return false;
        keys.erase(right + 1, keys.end());
        Screen().Click(AtAction("OpenMenu"));
        if (!WaitForMenus(1, main))
            return false;
        for (const unsigned long key : keys)
            Screen().TapKey(key);
        return WaitForMenus(2, submenu);
    }

    // Waits until so many menus are up, the last one painted, and the keys go to them.
    bool WaitForMenus(size_t count, SWindowInfo& last)
    {
        return WaitUntil(
            [&]
            {
                const std::vector<SWindowInfo> popups = Popups();
                if (popups.size() != count || !Screen().IsKeyboardGrabbed())
                    return false;
                last = popups.back();
                // A tall picture may reach the server in strips: painted once its top and its lowest row on
                // the screen are.
                Display* display = Screen().GetDisplay();
                const int screenBottom = DisplayHeight(display, DefaultScreen(display)) - last.rect.y;
                const std::vector<uint32_t> top = Screen().Grab(last.window, SRect{3, 3, 1, 1});
                const std::vector<uint32_t> bottom =
                    Screen().Grab(last.window, SRect{3, std::min(last.rect.height, screenBottom) - 3, 1, 1});
                return !top.empty() && top[0] != 0xFFFFFF && !bottom.empty() && bottom[0] != 0xFFFFFF;
            });
    }

    // Whether the menu shows a scroll mark at its upper (-1) or lower (1) end (its arrow's dark middle),
    // or not (the background there); false both when the window cannot be read.
    bool MarkShown(const SWindowInfo& menu, int end) { return MarkPixel(menu, end) == 1; }
    bool MarkGone(const SWindowInfo& menu, int end) { return MarkPixel(menu, end) == 0; }
    int MarkPixel(const SWindowInfo& menu, int end)
    {
        const int mark = Tarsk::GUI::CX11Menu::GetScrollMarkHeight();
        const int y = end < 0 ? mark / 2 : menu.rect.height - mark / 2;
        const std::vector<uint32_t> pixel = Screen().Grab(menu.window, SRect{menu.rect.width / 2, y, 1, 1});
        return pixel.empty() ? -1 : (pixel[0] & 0xFF) < 0x80 ? 1 : 0;
    }

    // The top of an entry in the menu's window once the menu shows its end, and its centre on the screen.
    int EndTop(const SWindowInfo& menu, const CMenuEnd& end, const std::string& title)
    {
        return menu.rect.height - Tarsk::GUI::CX11Menu::GetScrollMarkHeight() - end.DistanceAboveEnd(title);
    }
    SPoint EndCentre(const SWindowInfo& menu, const CMenuEnd& end, const std::string& title)
    {
        return SPoint{menu.rect.x + menu.rect.width / 2,
                      menu.rect.y + EndTop(menu, end, title) + end.Height(title) / 2};
    }

    // The highlight's top in the menu's window; -1 without one.
    int HighlightTop(const SWindowInfo& menu)
    {
        const std::vector<uint32_t> column = Screen().Grab(menu.window, SRect{6, 0, 1, menu.rect.height});
        const auto top = std::find(column.begin(), column.end(), kHighlight);
        return top == column.end() ? -1 : int(top - column.begin());
    }

    // End, then Up a key at a time until the entry is highlighted (the end shows it).
    bool UpTo(const SWindowInfo& menu, const CMenuEnd& end, const std::string& title)
    {
        const int wanted = EndTop(menu, end, title);
        int top = -1;
        Screen().TapKey(XK_End);
        if (!WaitUntil([&] { return (top = HighlightTop(menu)) == EndTop(menu, end, "Clear User Default"); }))
            return false;
        for (int keys = 0; keys < 16 && top != wanted; ++keys)
        {
            const int before = top;
            Screen().TapKey(XK_Up);
            // Each key moves the highlight up.
            if (!WaitUntil([&] { return (top = HighlightTop(menu)) >= 0 && top < before; }))
                return false;
        }
        return top == wanted;
    }

    bool MenusClosed()
    {
        return WaitUntil([&] { return Popups().empty(); });
    }

    // The menu is held to the work area: it takes the area's height, and scrolls.
    void ExpectHeldToTheWorkArea(const SWindowInfo& menu, const char* what)
    {
        EXPECT_GE(menu.rect.y, m_area.y) << what;
        EXPECT_LE(menu.rect.y + menu.rect.height, m_area.y + m_area.height) << what;
        EXPECT_EQ(menu.rect.height, m_area.height) << what << " is as tall as the work area";
        EXPECT_GE(menu.rect.x, m_area.x) << what;
        EXPECT_LE(menu.rect.x + menu.rect.width, m_area.x + m_area.width) << what;
    }

    std::string Size()
    {
        Display* display = Screen().GetDisplay();
        const int screen = DefaultScreen(display);
        return std::to_string(DisplayWidth(display, screen)) + "x" + std::to_string(DisplayHeight(display, screen));
    }

    bool DialogOpensAndCloses()
    {
        const auto isDialog = [&](const SWindowInfo& w) { return !w.overrideRedirect && w.window != m_panel; };
        SWindowInfo dialog;
        if (!WaitForWindow(isDialog, dialog) || !WaitForKeys(dialog.window))
            return false;
        Screen().TapKey(XK_Escape);
        return WaitForNoWindow(isDialog);
    }

    bool UserDefaultExists() { return std::filesystem::exists(m_presets + "/Default.preset"); }

    std::string m_presets;
    SRect m_area;
    XWindow m_panel = 0;
};

void LongPresetsMenuE2E::EveryEntryInReach(int presets)
{
    if (!HasWindowManager())
        GTEST_SKIP() << "a work area needs a window manager: openbox is not installed";
    const CBottomPanel panel(Screen().GetDisplay());
    m_panel = panel.GetWindow();
    ASSERT_TRUE(WaitWorkArea()) << "the window manager keeps the panel out of its work area";
    ASSERT_NO_FATAL_FAILURE(WritePresets(presets));
    ASSERT_TRUE(WaitSettled());
    const bool cut = presets + 40 > Tarsk::GUI::kMaxListedItems;
    const CMenuEnd end(cut);
    const std::string picture = "long-presets-menu-" + std::to_string(presets) + "-" + Size();

    // The wheel: down to the end, where "Load..." is clicked.
    SWindowInfo menu;
    ASSERT_TRUE(OpenPresetsMenu(menu)) << "the presets menu opens";
    ExpectHeldToTheWorkArea(menu, "the presets menu");
    EXPECT_TRUE(MarkGone(menu, -1)) << "nothing above at first";
    EXPECT_TRUE(MarkShown(menu, 1)) << "a mark says there is more below";
    SavePicture(menu.window, picture + "-top");
    const SPoint middle{menu.rect.x + menu.rect.width / 2, menu.rect.y + menu.rect.height / 2};
    Screen().Wheel(middle, -(presets / 3 + 40));
    ASSERT_TRUE(WaitUntil([&] { return MarkGone(menu, 1); })) << "the wheel reaches the end";
    EXPECT_TRUE(MarkShown(menu, -1));
    SavePicture(menu.window, picture + "-end");
    Screen().Click(EndCentre(menu, end, "Load..."));
    EXPECT_TRUE(DialogOpensAndCloses()) << "\"Load...\" at the end, by the wheel, opens the file dialog";

    // The keys: End, Up to "Save As User Default".
    ASSERT_TRUE(OpenPresetsMenu(menu));
    ASSERT_TRUE(UpTo(menu, end, "Save As User Default")) << "End and Up reach it";
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return UserDefaultExists(); })) << "\"Save As User Default\" by the keys";
    ASSERT_TRUE(MenusClosed());

    // Resting on the lower scroll mark: down to the end, where "Clear User Default" is clicked.
    ASSERT_TRUE(OpenPresetsMenu(menu));
    const int mark = Tarsk::GUI::CX11Menu::GetScrollMarkHeight();
    Screen().MoveTo(SPoint{middle.x, menu.rect.y + menu.rect.height - mark / 2});
    ASSERT_TRUE(WaitUntil([&] { return MarkGone(menu, 1); }, 120000)) << "the mark scrolls to the end";
    Screen().Click(EndCentre(menu, end, "Clear User Default"));
    EXPECT_TRUE(WaitUntil([&] { return !UserDefaultExists(); })) << "\"Clear User Default\" by the scroll mark";
    ASSERT_TRUE(MenusClosed());

    // The last preset listed, by the keys.
    ASSERT_TRUE(OpenPresetsMenu(menu));
    ASSERT_TRUE(UpTo(menu, end, "last preset")) << "End and Up reach the last preset";
    Screen().TapKey(XK_Return);
    std::string name;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            name = PresetName(Host());
            return name.rfind("Long ", 0) == 0;
        }))
        << "the last preset loads: " << name;
    ASSERT_TRUE(MenusClosed());
    if (cut)
        EXPECT_GE(std::atoi(name.c_str() + 5), 4000) << name << " is thousands down the list";
    else
    {
        char last[32];
        std::snprintf(last, sizeof(last), "Long %04d", presets);
        EXPECT_EQ(name, last);
    }

    // The main menu's Presets submenu, beside its item and held to the work area: by the wheel and by the keys.
    SWindowInfo main, submenu;
    ASSERT_TRUE(OpenMainMenuPresets(submenu, main)) << "Main menu > Presets opens";
    ExpectHeldToTheWorkArea(submenu, "Main menu > Presets");
    EXPECT_TRUE(submenu.rect.x == main.rect.x + main.rect.width - 2 ||
                submenu.rect.x + submenu.rect.width - 2 == main.rect.x)
        << "beside the main menu";
    Screen().SaveScreenPng(std::string("screen-") + picture + "-main-menu-" + VariantName(Variant()));
    Screen().Wheel(SPoint{submenu.rect.x + submenu.rect.width / 2, submenu.rect.y + submenu.rect.height / 2},
                   -(presets / 3 + 40));
    ASSERT_TRUE(WaitUntil([&] { return MarkGone(submenu, 1); })) << "the wheel reaches the end";
    Screen().Click(EndCentre(submenu, end, "Load..."));
    EXPECT_TRUE(DialogOpensAndCloses()) << "Main menu > Presets > \"Load...\" by the wheel";

    ASSERT_TRUE(OpenMainMenuPresets(submenu, main));
    ASSERT_TRUE(UpTo(submenu, end, "Save As User Default")) << "End and Up reach it";
    Screen().TapKey(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return UserDefaultExists(); })) << "Main menu > Presets > \"Save As User Default\"";
    EXPECT_TRUE(MenusClosed());
    std::remove((m_presets + "/Default.preset").c_str());
    // The editor takes in the changed folder before the case ends.
    EXPECT_TRUE(WaitUntil([&] { return GUIResponds(1000); }));
}

TEST_P(LongPresetsMenuE2E, EightyPresetsOnALargeScreen)
{
    if (RunOnScreenOfSize(1600, 1200))
        return;
    EveryEntryInReach(80);
}

TEST_P(LongPresetsMenuE2E, EightyPresetsOnASmallScreen)
{
    if (RunOnScreenOfSize(1366, 768))
        return;
    EveryEntryInReach(80);
}

TEST_P(LongPresetsMenuE2E, FiveThousandPresetsOnALargeScreen)
{
    if (RunOnScreenOfSize(1600, 1200))
        return;
    EveryEntryInReach(5000);
}

TEST_P(LongPresetsMenuE2E, FiveThousandPresetsOnASmallScreen)
{
    if (RunOnScreenOfSize(1366, 768))
        return;
    EveryEntryInReach(5000);
}

INSTANTIATE_TEST_SUITE_P(Modules, LongPresetsMenuE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

}  // namespace LongPresetsMenu
}  // namespace E2E
