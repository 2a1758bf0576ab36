#include <gtest/gtest.h>

#include <optional>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "datamodel/Action.h"
#include "gui/GUITestResponder.h"
#include "gui/Menu.h"
#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/OSXTimerProvider.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "tests/support/XTestInput.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using Tarsk::DataModel::Objects::CAction;
using namespace Tarsk::GUI;

namespace
{

class CMenuCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int32_t count = 0;
};

// An action named like a menu entry that counts its runs.
struct SAction
{
    explicit SAction(const char* name) : action(&runs, false) { action.GetInfo().SetName(name); }
    CMenuCounter runs;
    CAction action;
};

// A menu that says when it goes.
class CWatchedMenu : public CMenu
{
public:
    CWatchedMenu(const char* title, bool* pDeleted) : CMenu(title), m_pDeleted(pDeleted) {}
    ~CWatchedMenu() override { *m_pDeleted = true; }

private:
    bool* m_pDeleted;
};

CX11Menu& NativeMenu(IMenu& menu)
{
    return *static_cast<CX11Menu*>(menu.GetNativeMenu());
}

// Runs a function from a loop timer (timers fire while a menu tracks).
class CFunctionCommand : public Tarsk::Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> function) : m_Function(std::move(function)) {}
    void Execute() override { m_Function(); }

private:
    std::function<void()> m_Function;
};

TEST(Menu, ItemsGetIndicesInOrderAndFollowTheirActions)
{
    SAction open("Open...");
    CMenu menu("File");
    EXPECT_STREQ(menu.GetTitle(), "File");
    EXPECT_EQ(menu.AddItem("New", "Ctrl+N"), 0);
    EXPECT_EQ(menu.AddSeparator(), 1);
    EXPECT_EQ(menu.AddActionItem(&open.action, false, nullptr), 2);
    EXPECT_EQ(menu.AddActionItem(nullptr, false, nullptr), -1);
    EXPECT_EQ(menu.GetItemsCount(), 3);
    EXPECT_EQ(NativeMenu(menu).GetItem(2)->title, "Open...");
    EXPECT_EQ(NativeMenu(menu).GetItem(0)->keyEquivalent, "Ctrl+N");

    open.action.SetEnabled(false);
    EXPECT_FALSE(NativeMenu(menu).GetItem(2)->enabled);
    open.action.SetEnabled(true);
    EXPECT_TRUE(NativeMenu(menu).GetItem(2)->enabled);

    // An action disabled before it is added starts disabled.
    SAction save("Save");
    save.action.SetEnabled(false);
    EXPECT_EQ(menu.AddActionItem(&save.action, false, "Ctrl+S"), 3);
    EXPECT_FALSE(NativeMenu(menu).GetItem(3)->enabled);

    EXPECT_EQ(menu.GetItemAction(2), static_cast<Tarsk::Core::ICommand*>(&open.action));
    for (int32_t index : {-1, 0, 1, 4, 100})
        EXPECT_EQ(menu.GetItemAction(index), nullptr) << index;

    // Setters ignore indices without an item.
    for (int32_t index : {-1, 4, 1000})
    {
        menu.SetItemChecked(index, true);
        menu.SetItemEnabled(index, false);
    }
    EXPECT_EQ(menu.GetItemsCount(), 4);
    menu.SetItemChecked(0, true);
    EXPECT_TRUE(NativeMenu(menu).GetItem(0)->checked);

    // Disconnected items keep their actions but stop following them.
    menu.DisconnectItems(false);
    open.action.SetEnabled(false);
    EXPECT_TRUE(NativeMenu(menu).GetItem(2)->enabled);
    menu.SelectItem(2);  // a disabled action does not run
    menu.SelectItem(3);
    EXPECT_EQ(open.runs.count, 0);
    open.action.SetEnabled(true);
    menu.SelectItem(2);
    EXPECT_EQ(open.runs.count, 1);
}

TEST(Menu, ClearAndOwnershipOfActionsAndSubmenus)
{
    bool ownedDeleted = false, borrowedDeleted = false;
    auto* pOwned = new CWatchedMenu("Owned", &ownedDeleted);
    CWatchedMenu borrowed("Borrowed", &borrowedDeleted);
    pOwned->AddItem("a", nullptr);
    borrowed.AddItem("b", nullptr);
    borrowed.AddItem("c", nullptr);
    {
        CMenu menu("Top");
        EXPECT_EQ(menu.AddSubMenu(pOwned, true), 0);
        EXPECT_EQ(menu.AddSubMenu(&borrowed, false), 1);
        EXPECT_EQ(NativeMenu(menu).GetItem(1)->title, "Borrowed");
        menu.Clear(false);
        EXPECT_EQ(menu.GetItemsCount(), 0);
        EXPECT_TRUE(ownedDeleted);
        EXPECT_FALSE(borrowedDeleted);
        EXPECT_EQ(borrowed.GetItemsCount(), 2);  // left alone

        EXPECT_EQ(menu.AddSubMenu(&borrowed, false), 0);
        auto* pAction = new CAction();
        EXPECT_EQ(menu.AddActionItem(pAction, true, nullptr), 1);
        menu.Clear(true);
        EXPECT_EQ(borrowed.GetItemsCount(), 0);  // cleared through, though borrowed
        EXPECT_FALSE(borrowedDeleted);
        borrowed.AddItem("again", nullptr);
        EXPECT_EQ(menu.AddSubMenu(&borrowed, false), 0);
    }
    // The menu's end leaves a borrowed submenu and its items.
    EXPECT_FALSE(borrowedDeleted);
    EXPECT_EQ(borrowed.GetItemsCount(), 1);
}

TEST(Menu, MenusCannotHoldThemselves)
{
    CMenu a("A"), b("B"), c("C");
    EXPECT_EQ(a.AddSubMenu(&a, false), -1);
    EXPECT_EQ(a.AddSubMenu(&b, false), 0);
    EXPECT_EQ(b.AddSubMenu(&c, false), 0);
    EXPECT_EQ(c.AddSubMenu(&a, false), -1);
    EXPECT_EQ(c.AddSubMenu(nullptr, false), -1);
    EXPECT_EQ(c.GetItemsCount(), 0);
    // The same submenu twice is no cycle.
    EXPECT_EQ(a.AddSubMenu(&c, false), 1);
    a.DisconnectItems(true);
    b.DisconnectItems(true);
}

class MenuResponder : public ::testing::Test
{
protected:
    // The responder answers at once, through the completion (-99: no answer).
    static int32_t Picked(CPopupMenu& menu)
    {
        int32_t picked = -99;
        EXPECT_TRUE(menu.TrackPopupOnNative(nullptr, C2DPoint(10, 10), [&picked](int32_t index) { picked = index; }));
        return picked;
    }
    CGUITestResponder m_Responder;
};

TEST_F(MenuResponder, RecordsTheMenuAndAnswersTheQueuedPick)
{
    SAction open("Open"), quit("Quit");
    CPopupMenu menu;
    CMenu recent("Recent");
    recent.AddItem("one.fxp", nullptr);
    recent.AddItem("two.fxp", nullptr);
    menu.AddItem("Plain", "Ctrl+P");
    menu.AddSeparator();
    menu.AddActionItem(&open.action, false, nullptr);
    menu.AddSubMenu(&recent, false);
    menu.AddActionItem(&quit.action, false, nullptr);
    menu.SetItemChecked(0, true);
    quit.action.SetEnabled(false);
    CMenuCounter topSelected, subSelected;
    menu.GetItemSelectedEvent().AddListener(topSelected);
    recent.GetItemSelectedEvent().AddListener(subSelected);

    m_Responder.QueueIndex(2);
    EXPECT_EQ(Picked(menu), 2);
    EXPECT_EQ(open.runs.count, 1);
    EXPECT_EQ(topSelected.count, 1);
    const CGUITestRecord* pRecord = m_Responder.GetLastRecord();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->kind, CGUITestRecord::kMenu);
    ASSERT_EQ(pRecord->items.size(), 5u);
    EXPECT_STREQ(pRecord->items[0].title.GetCString(), "Plain");
    EXPECT_TRUE(pRecord->items[0].checked);
    EXPECT_TRUE(pRecord->items[1].separator);
    EXPECT_FALSE(pRecord->items[4].enabled);
    ASSERT_EQ(pRecord->items[3].children.size(), 2u);
    EXPECT_STREQ(pRecord->items[3].children[1].title.GetCString(), "two.fxp");

    // A pick in a submenu: both menus hear of it, the pop-up answers -1.
    m_Responder.QueuePath({3, 1});
    EXPECT_EQ(Picked(menu), -1);
    EXPECT_EQ(subSelected.count, 1);
    EXPECT_EQ(topSelected.count, 2);

    // No pick, a disabled item, a separator, a submenu holder or nothing queued: -1 and nothing runs.
    for (int32_t index : {-1, 4, 1, 3, 99})
    {
        m_Responder.QueueIndex(index);
        EXPECT_EQ(Picked(menu), -1) << index;
    }
    EXPECT_EQ(Picked(menu), -1);
    EXPECT_EQ(quit.runs.count, 0);
    EXPECT_EQ(topSelected.count, 2);

    // A plain item answers its index without an action.
    m_Responder.QueueIndex(0);
    int32_t picked = -99;
    EXPECT_TRUE(menu.TrackPopup(nullptr, C2DPoint(10, 10), [&picked](int32_t index) { picked = index; }));
    EXPECT_EQ(picked, 0);
    menu.DisconnectItems(true);
}

// Real tracking under Xvfb --------------------------------------------------------------------------------

class MenuOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
        m_pDisplay = CX11EventLoop::Get().GetDisplay();
        m_pInput = std::make_unique<TarskTest::CXTestInput>();
        ASSERT_TRUE(m_pInput->IsValid());
        m_pInput->MovePointer(5, 5);
        m_pInput->Sync();
    }

    // Shows the menu and runs the loop until the pick comes (-2: nothing shown, -99: no answer); the pick
    // never comes inside the call.
    static int32_t TrackAndPump(CPopupMenu& menu, const C2DPoint& at)
    {
        std::optional<int32_t> picked;
        if (!menu.TrackPopupOnNative(nullptr, at, [&picked](int32_t index) { picked = index; }))
            return -2;
        EXPECT_TRUE(menu.IsShown());
        EXPECT_FALSE(picked.has_value()) << "a pick inside the call";
        EXPECT_TRUE(CX11EventLoop::Get().Run(kX11ModeDefault, [&] { return picked.has_value(); },
                                             int64_t(30) * 1000 * 1000 * 1000));
        EXPECT_FALSE(menu.IsShown());
        return picked.value_or(-99);
    }

    // Runs the steps one timer tick apart while the menu is up.
    void Script(std::vector<std::function<void()>> steps)
    {
        std::vector<std::function<bool()>> waiting;
        for (std::function<void()>& step : steps)
            waiting.push_back([step = std::move(step)] {
                step();
                return true;
            });
        ScriptWaiting(std::move(waiting));
    }
    // The same with steps that wait: a step runs again each tick until it answers true.
    void ScriptWaiting(std::vector<std::function<bool()>> steps)
    {
        m_Steps = std::move(steps);
        m_Next = 0;
        m_Timers.SetRunLoop(&CX11EventLoop::Get());
        m_Timers.AddTimer(40, &m_Step);
    }
    void StopScript() { m_Timers.RemoveTimer(&m_Step, false); }

    // The centre of an item of a menu shown at the point, on the screen.
    static C2DPoint ItemCentre(IMenu& menu, const C2DPoint& at, int32_t index)
    {
        const C2DRectangle rect = NativeMenu(menu).GetItemRect(index);
        const C2DRectangle first = NativeMenu(menu).GetItemRect(0);
        return C2DPoint(at.x + rect.size.width / 2, at.y + rect.origin.y - first.origin.y + rect.size.height / 2);
    }

    // Writes a part of the screen as a PNG for a person to look at.
    void SaveScreen(const C2DRectangle& rect, const char* name)
    {
        TarskTest::SaveAreaPicture(m_pDisplay, DefaultRootWindow(m_pDisplay), rect.origin.x, rect.origin.y,
                                   rect.size.width, rect.size.height, name);
    }

    Display* m_pDisplay = nullptr;
    std::unique_ptr<TarskTest::CXTestInput> m_pInput;
    std::vector<std::function<bool()>> m_Steps;
    size_t m_Next = 0;
    CFunctionCommand m_Step{[this] {
        if (m_Next < m_Steps.size() && m_Steps[m_Next]())
            ++m_Next;
    }};
    COSXTimerProvider m_Timers;
};

// The menu holds nobody: timers fire and posted work runs while it is up; a click on an item runs its action.
TEST_F(MenuOnScreen, ClickOnAnItemRunsItsActionWhileTheLoopGoesOn)
{
    SAction third("Third item");
    CPopupMenu menu;
    menu.AddItem("First", "Ctrl+1");
    menu.AddItem("Second (disabled)", nullptr);
    menu.AddActionItem(&third.action, false, nullptr);
    menu.SetItemEnabled(1, false);
    menu.SetItemChecked(0, true);
    const C2DPoint at(100, 120);

    std::vector<std::string> order;
    CFunctionCommand posted([&] { order.push_back("posted"); });
    COSXThreadInvoker invoker(pthread_self(), &CX11EventLoop::Get());
    int32_t ticks = 0;
    Script({[&] {
                ++ticks;
                // Posted on this thread while the menu is up: runs at once, not after the menu.
                invoker.InvokeAsync(&posted, 0);
                m_pInput->MovePointer(ItemCentre(menu, at, 2).x, ItemCentre(menu, at, 2).y);
                m_pInput->Sync();
            },
            [&] {
                ++ticks;
                const C2DSize size = NativeMenu(menu).GetSize();
                SaveScreen(C2DRectangle(at.x - 10, at.y - 14, size.width + 20, size.height + 20), "MenuPopupOpen");
                m_pInput->Click(1);
                m_pInput->Sync();
            }});
    CFunctionCommand action([&] { order.push_back("action"); });
    third.action.SetCommand(&action, false);
    EXPECT_EQ(TrackAndPump(menu, at), 2);
    StopScript();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "action"}));
}

TEST_F(MenuOnScreen, EscapeAndClicksOutsideCloseWithoutAPick)
{
    SAction only("Only");
    CPopupMenu menu;
    menu.AddActionItem(&only.action, false, nullptr);
    Script({[&] {
        m_pInput->TapKey(XK_Escape);
        m_pInput->Sync();
    }});
    EXPECT_EQ(TrackAndPump(menu, C2DPoint(50, 50)), -1);
    StopScript();

    Script({[&] {
        m_pInput->MovePointer(400, 400);
        m_pInput->Click(1);
        m_pInput->Sync();
    }});
    EXPECT_EQ(TrackAndPump(menu, C2DPoint(50, 50)), -1);
    StopScript();
    EXPECT_EQ(only.runs.count, 0);

    // An empty menu shows nothing, and no answer comes.
    CPopupMenu empty;
    EXPECT_EQ(TrackAndPump(empty, C2DPoint(50, 50)), -2);
}

TEST_F(MenuOnScreen, AKeyboardHeldByAnotherClientWhenTheMenuOpensIsTakenOnceFree)
{
    CPopupMenu menu;
    menu.AddItem("First", nullptr);
    menu.AddItem("Second", nullptr);
    Display* pOther = XOpenDisplay(nullptr);
    ASSERT_NE(pOther, nullptr);
    ASSERT_EQ(XGrabKeyboard(pOther, DefaultRootWindow(pOther), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(pOther, False);
    Script({[&] {
                XUngrabKeyboard(pOther, CurrentTime);
                XSync(pOther, False);
            },
            [&] { m_pInput->TapKey(XK_Down); },
            [&] { m_pInput->TapKey(XK_Down); },
            [&] { m_pInput->TapKey(XK_Return); },
            // Only reached when the keys went elsewhere: a click outside ends the menu.
            [&] {
                m_pInput->MovePointer(700, 700);
                m_pInput->Click(1);
                m_pInput->Sync();
            }});
    EXPECT_EQ(TrackAndPump(menu, C2DPoint(60, 80)), 1);
    StopScript();
    XCloseDisplay(pOther);
}

TEST_F(MenuOnScreen, KeyboardPickInACascadeReachesBothMenus)
{
    SAction deep("Deep action");
    CPopupMenu menu;
    CMenu sub("More");
    sub.AddItem("Sub one", nullptr);
    sub.AddActionItem(&deep.action, false, "Alt+D");
    menu.AddItem("Top", nullptr);
    menu.AddSeparator();
    menu.AddSubMenu(&sub, false);
    CMenuCounter topSelected, subSelected;
    menu.GetItemSelectedEvent().AddListener(topSelected);
    sub.GetItemSelectedEvent().AddListener(subSelected);
    const C2DPoint at(60, 80);
    Script({[&] { m_pInput->TapKey(XK_Down); },   // Top
            [&] { m_pInput->TapKey(XK_Down); },   // over the separator to More
            [&] { m_pInput->TapKey(XK_Right); },  // opens the cascade on its first item
            [&] { m_pInput->TapKey(XK_Down); },
            [&] {
                const C2DSize size = NativeMenu(menu).GetSize();
                SaveScreen(C2DRectangle(at.x - 10, at.y - 10, size.width + NativeMenu(sub).GetSize().width + 20,
                                        size.height + 60),
                           "MenuCascadeOpen");
                m_pInput->TapKey(XK_Return);
                m_pInput->Sync();
            }});
    EXPECT_EQ(TrackAndPump(menu, at), -1);
    StopScript();
    EXPECT_EQ(deep.runs.count, 1);
    EXPECT_EQ(subSelected.count, 1);
    EXPECT_EQ(topSelected.count, 1);
    menu.DisconnectItems(true);
}

TEST_F(MenuOnScreen, PointerOpensCascadesOnTheSideWithRoom)
{
    SAction deep("Deep");
    CPopupMenu menu;
    CMenu sub("Cascade");
    sub.AddItem("Sub zero", nullptr);
    sub.AddActionItem(&deep.action, false, nullptr);
    menu.AddSubMenu(&sub, false);
    menu.AddItem("After", nullptr);
    CMenuCounter topSelected;
    menu.GetItemSelectedEvent().AddListener(topSelected);
    const int32_t screenWidth = DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay));
    const C2DSize size = NativeMenu(menu).GetSize(), subSize = NativeMenu(sub).GetSize();
    // At the right edge of the screen: no room on the right, the cascade opens on the left.
    const C2DPoint at(screenWidth - size.width - 5, 200);
    const C2DPoint holder = ItemCentre(menu, at, 0);
    const C2DRectangle subItem = NativeMenu(sub).GetItemRect(1);
    const C2DPoint target(at.x - subSize.width + 2 + subItem.size.width / 2,
                          holder.y + (subItem.origin.y - NativeMenu(sub).GetItemRect(0).origin.y));
    Script({[&] { m_pInput->MovePointer(holder.x, holder.y); },
            [&] { m_pInput->MovePointer(target.x, target.y); },
            [&] {
                SaveScreen(C2DRectangle(at.x - subSize.width - 10, at.y - 10, size.width + subSize.width + 14,
                                        size.height + subSize.height),
                           "MenuCascadeLeft");
                m_pInput->Click(1);
                m_pInput->Sync();
            }});
    EXPECT_EQ(TrackAndPump(menu, at), -1);
    StopScript();
    EXPECT_EQ(deep.runs.count, 1);
    EXPECT_EQ(topSelected.count, 1);
    menu.DisconnectItems(true);
}

// Tall menus ------------------------------------------------------------------------------------------------

// The screen's work area as a window manager names it on the root window, for the test's time.
class CWorkArea
{
public:
    CWorkArea(Display* pDisplay, const C2DRectangle& area) : m_pDisplay(pDisplay)
    {
        const long values[4] = {area.origin.x, area.origin.y, area.size.width, area.size.height};
        XChangeProperty(m_pDisplay, DefaultRootWindow(m_pDisplay), XInternAtom(m_pDisplay, "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
        XSync(m_pDisplay, False);
    }
    ~CWorkArea()
    {
        XDeleteProperty(m_pDisplay, DefaultRootWindow(m_pDisplay), XInternAtom(m_pDisplay, "_NET_WORKAREA", False));
        XSync(m_pDisplay, False);
    }
    CWorkArea(const CWorkArea&) = delete;
    CWorkArea& operator=(const CWorkArea&) = delete;

private:
    Display* m_pDisplay;
};

// The menu windows up now, the first opened first.
std::vector<Window> ShownMenuWindows(Display* pDisplay)
{
    std::vector<Window> shown;
    Window root = 0, parent = 0, *pChildren = nullptr;
    unsigned int count = 0;
    if (XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &count))
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(pDisplay, pChildren[i], &attributes) && attributes.override_redirect &&
                attributes.map_state == IsViewable)
                shown.push_back(pChildren[i]);
        }
    if (pChildren)
        XFree(pChildren);
    return shown;
}

C2DRectangle WindowFrame(Display* pDisplay, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(pDisplay, window, &attributes))
        return C2DRectangle();
    return C2DRectangle(attributes.x, attributes.y, attributes.width, attributes.height);
}

// A column of a window's pixels (0xRRGGBB), top to bottom.
std::vector<uint32_t> WindowColumn(Display* pDisplay, Window window, int32_t x)
{
    std::vector<uint32_t> column;
    const C2DRectangle frame = WindowFrame(pDisplay, window);
    if (frame.IsEmpty())
        return column;
    XImage* pImage = XGetImage(pDisplay, window, x, 0, 1, unsigned(frame.size.height), AllPlanes, ZPixmap);
    if (!pImage)
        return column;
    for (int32_t y = 0; y < frame.size.height; ++y)
        column.push_back(uint32_t(XGetPixel(pImage, 0, y) & 0xFFFFFF));
    XDestroyImage(pImage);
    return column;
}

constexpr uint32_t kHighlightBlue = 0x3373D9;

// The rows of the highlight in a window, [top, bottom); both -1 without one.
std::pair<int32_t, int32_t> HighlightRows(Display* pDisplay, Window window)
{
    const std::vector<uint32_t> column = WindowColumn(pDisplay, window, 6);
    const auto top = std::find(column.begin(), column.end(), kHighlightBlue);
    if (top == column.end())
        return {-1, -1};
    const auto bottom = std::find_if(top, column.end(), [](uint32_t pixel) { return pixel != kHighlightBlue; });
    return {int32_t(top - column.begin()), int32_t(bottom - column.begin())};
}

// Whether the window shows a scroll mark at its upper (-1) or lower (1) end (its arrow's dark middle), or
// not (the background there); false both when the window cannot be read.
int32_t MarkPixel(Display* pDisplay, Window window, int32_t end)
{
    const C2DRectangle frame = WindowFrame(pDisplay, window);
    const std::vector<uint32_t> column = WindowColumn(pDisplay, window, frame.size.width / 2);
    const int32_t mark = CX11Menu::GetScrollMarkHeight();
    const int32_t y = end < 0 ? mark / 2 : frame.size.height - mark / 2;
    if (y < 0 || size_t(y) >= column.size())
        return -1;
    return (column[size_t(y)] & 0xFF) < 0x80 ? 1 : 0;
}
bool MarkShown(Display* pDisplay, Window window, int32_t end)
{
    return MarkPixel(pDisplay, window, end) == 1;
}
bool MarkGone(Display* pDisplay, Window window, int32_t end)
{
    return MarkPixel(pDisplay, window, end) == 0;
}

// Presets, then the entries that end a presets menu: 0..presets-1 the presets, then a separator, "Load...",
// a disabled "Save" and "Save As User Default".
void FillLongMenu(IMenu& menu, int32_t presets)
{
    char title[32];
    for (int32_t i = 0; i < presets; ++i)
    {
        std::snprintf(title, sizeof(title), "Preset %03d", i);
        menu.AddItem(title, nullptr);
    }
    menu.AddSeparator();
    menu.AddItem("Load...", nullptr);
    const int32_t save = menu.AddItem("Save", nullptr);
    menu.SetItemEnabled(save, false);
    menu.AddItem("Save As User Default", "Ctrl+D");
}

// A menu taller than the work area is held to it and scrolls; the keys reach every item and keep the chosen
// one in view, whole; the arrows stop at the ends.
TEST_F(MenuOnScreen, ATallMenuIsHeldToTheWorkAreaAndTheKeysReachEveryItem)
{
    const int32_t screenWidth = DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay));
    const C2DRectangle area(0, 50, screenWidth, 600);
    const CWorkArea workArea(m_pDisplay, area);
    CPopupMenu menu;
    FillLongMenu(menu, 120);
    const int32_t last = menu.GetItemsCount() - 1, load = last - 2;
    const CX11Menu& native = NativeMenu(menu);
    const C2DSize window(native.GetSize().width, area.size.height);
    ASSERT_TRUE(native.Scrolls(window));
    int32_t shownFirst = 0, shownLast = -1;
    native.GetShownItems(CX11Menu::SView{window, 0}, shownFirst, shownLast);
    ASSERT_EQ(shownFirst, 0);
    ASSERT_GT(shownLast, 10);
    const int32_t page = shownLast - shownFirst;
    const int32_t mark = CX11Menu::GetScrollMarkHeight();

    struct Case
    {
        const char* what;
        std::vector<KeySym> keys;
        int32_t picked;
    };
    std::vector<KeySym> pastTheWindow(size_t(shownLast + 2), XK_Down);
    const Case cases[] = {
        {"End: the last item", {XK_End}, last},
        {"End, Up: over the disabled item", {XK_End, XK_Up}, load},
        {"Down at the end stays there", {XK_End, XK_Down, XK_Down}, last},
        {"Up at the top stays there", {XK_Home, XK_Up, XK_Up}, 0},
        {"Down from nothing: the first item shown", {XK_Down}, 0},
        {"Up from nothing: the last item shown", {XK_Up}, shownLast},
        {"Page Down: the last item shown", {XK_Down, XK_Page_Down}, page},
        {"Page Down twice, Page Up", {XK_Down, XK_Page_Down, XK_Page_Down, XK_Page_Up}, page},
        {"Down past the window's end scrolls", pastTheWindow, shownLast + 1},
        {"Home after End", {XK_End, XK_Home}, 0},
        {"the keypad's End and Home", {XK_KP_End, XK_KP_Up, XK_KP_Home, XK_KP_Down}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::function<bool()>> steps;
        C2DRectangle frame;
        steps.push_back([&] {
            const std::vector<Window> shown = ShownMenuWindows(m_pDisplay);
            if (shown.size() != 1)
                return false;
            frame = WindowFrame(m_pDisplay, shown[0]);
            return true;
        });
        for (const KeySym key : c.keys)
            steps.push_back([&, key] {
                m_pInput->TapKey(key);
                m_pInput->Sync();
                return true;
            });
        steps.push_back([&] {
            const std::vector<Window> shown = ShownMenuWindows(m_pDisplay);
            if (shown.size() != 1)
                return false;
            // The chosen item is in view, whole, between the scroll marks.
            const std::pair<int32_t, int32_t> rows = HighlightRows(m_pDisplay, shown[0]);
            EXPECT_GE(rows.first, mark);
            EXPECT_LE(rows.second, frame.size.height - mark);
            EXPECT_EQ(rows.second - rows.first, native.GetItemRect(c.picked).size.height);
            m_pInput->TapKey(XK_Return);
            m_pInput->Sync();
            return true;
        });
        ScriptWaiting(std::move(steps));
        EXPECT_EQ(TrackAndPump(menu, C2DPoint(100, 300)), c.picked);
        StopScript();
        // Held to the work area: its top and height, where it was asked to open across.
        EXPECT_EQ(frame, C2DRectangle(100, area.origin.y, window.width, area.size.height));
    }
}

// The wheel scrolls the menu under the pointer, three items a click, and the item then under the pointer is
// the one a click picks; resting on a scroll mark scrolls to that end, from the loop's timer.
TEST_F(MenuOnScreen, TheWheelAndTheScrollMarksScrollATallMenu)
{
    const int32_t screenWidth = DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay));
    const C2DRectangle area(0, 50, screenWidth, 480);
    const CWorkArea workArea(m_pDisplay, area);
    CPopupMenu menu;
    FillLongMenu(menu, 150);
    const int32_t last = menu.GetItemsCount() - 1, load = last - 2;
    const CX11Menu& native = NativeMenu(menu);
    const C2DSize window(native.GetSize().width, area.size.height);
    const C2DPoint at(200, 100);
    const C2DPoint origin(at.x, area.origin.y);
    const int32_t mark = CX11Menu::GetScrollMarkHeight();
    const CX11Menu::SView top{window, 0}, end{window, native.GetLastFirst(window.height)};
    auto centreOf = [&](int32_t index, const CX11Menu::SView& view) {
        const C2DRectangle rect = native.GetItemRect(index, view);
        EXPECT_FALSE(rect.IsEmpty()) << index << " is shown";
        return C2DPoint(origin.x + rect.size.width / 2, origin.y + rect.origin.y + rect.size.height / 2);
    };
    auto menuWindow = [&] {
        const std::vector<Window> shown = ShownMenuWindows(m_pDisplay);
        return shown.size() == 1 ? shown[0] : Window(0);
    };
    const C2DPoint middle(origin.x + window.width / 2, origin.y + window.height / 2);

    // Down to the end by the wheel, back up a click (three items), and a click picks what is under the pointer.
    const int32_t clicks = (last + 2) / 3 + 1;
    ScriptWaiting({[&] {
                       m_pInput->MovePointer(middle.x, middle.y);
                       for (int32_t i = 0; i < clicks; ++i)
                           m_pInput->Click(5);
                       m_pInput->Sync();
                       return true;
                   },
                   [&] {
                       const Window shown = menuWindow();
                       if (!shown || !MarkGone(m_pDisplay, shown, 1))
                           return false;
                       EXPECT_TRUE(MarkShown(m_pDisplay, shown, -1));
                       SaveScreen(C2DRectangle(origin.x - 10, origin.y - 10, window.width + 20, window.height + 20),
                                  "MenuScrolledToItsEnd");
                       const C2DPoint item = centreOf(load, end);
                       m_pInput->MovePointer(item.x, item.y);
                       m_pInput->Click(1);
                       m_pInput->Sync();
                       return true;
                   }});
    EXPECT_EQ(TrackAndPump(menu, at), load);
    StopScript();

    int32_t endFirst = 0, endLast = -1;
    native.GetShownItems(end, endFirst, endLast);
    const CX11Menu::SView upOnce{window, endFirst - 3};
    int32_t pickedUnder = -1;
    ScriptWaiting({[&] {
                       m_pInput->MovePointer(middle.x, middle.y);
                       for (int32_t i = 0; i < clicks; ++i)
                           m_pInput->Click(5);
                       m_pInput->Sync();
                       return true;
                   },
                   [&] {
                       const Window shown = menuWindow();
                       if (!shown || !MarkGone(m_pDisplay, shown, 1))
                           return false;
                       m_pInput->Click(4);
                       m_pInput->Sync();
                       return true;
                   },
                   [&] {
                       pickedUnder = native.ItemAt(C2DPoint(middle.x - origin.x, middle.y - origin.y), upOnce);
                       m_pInput->Click(1);
                       m_pInput->Sync();
                       return true;
                   }});
    const int32_t picked = TrackAndPump(menu, at);
    StopScript();
    EXPECT_GE(pickedUnder, 0);
    EXPECT_EQ(picked, pickedUnder);

    // Resting on the lower mark scrolls to the end; on the upper one back to the top. The picture at the top.
    ScriptWaiting({[&] {
                       const Window shown = menuWindow();
                       if (!shown || !MarkShown(m_pDisplay, shown, 1))
                           return false;  // not painted yet
                       EXPECT_TRUE(MarkGone(m_pDisplay, shown, -1)) << "nothing above at first";
                       SaveScreen(C2DRectangle(origin.x - 10, origin.y - 10, window.width + 20, window.height + 20),
                                  "MenuScrolledAtItsTop");
                       m_pInput->MovePointer(middle.x, origin.y + window.height - mark / 2);
                       m_pInput->Sync();
                       return true;
                   },
                   [&] {
                       const Window shown = menuWindow();
                       return shown && MarkGone(m_pDisplay, shown, 1);
                   },
                   [&] {
                       const C2DPoint item = centreOf(last, end);
                       m_pInput->MovePointer(item.x, item.y);
                       m_pInput->Click(1);
                       m_pInput->Sync();
                       return true;
                   }});
    EXPECT_EQ(TrackAndPump(menu, at), last);
    StopScript();

    ScriptWaiting({[&] {
                       if (!menuWindow())
                           return false;
                       m_pInput->TapKey(XK_End);
                       m_pInput->Sync();
                       return true;
                   },
                   [&] {
                       const Window shown = menuWindow();
                       if (!shown || !MarkShown(m_pDisplay, shown, -1))
                           return false;  // not at the end yet
                       m_pInput->MovePointer(middle.x, origin.y + mark / 2);
                       m_pInput->Sync();
                       return true;
                   },
                   [&] {
                       const Window shown = menuWindow();
                       return shown && MarkGone(m_pDisplay, shown, -1);
                   },
                   [&] {
                       const C2DPoint item = centreOf(0, top);
                       m_pInput->MovePointer(item.x, item.y);
                       m_pInput->Click(1);
                       m_pInput->Sync();
                       return true;
                   }});
    EXPECT_EQ(TrackAndPump(menu, at), 0);
    StopScript();
}

// A submenu taller than the work area opens beside its item, held to the area, and scrolls like a menu.
TEST_F(MenuOnScreen, ATallSubmenuOpensBesideItsItemHeldToTheWorkArea)
{
    const int32_t screenWidth = DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay));
    const C2DRectangle area(0, 50, screenWidth, 500);
    const CWorkArea workArea(m_pDisplay, area);
    SAction deep("Deep action");
    CPopupMenu menu;
    CMenu presets("Presets");
    FillLongMenu(presets, 200);
    presets.AddActionItem(&deep.action, false, nullptr);
    menu.AddItem("First", nullptr);
    menu.AddSubMenu(&presets, false);
    menu.AddItem("Last", nullptr);
    const C2DPoint at(100, 300);
    std::vector<C2DRectangle> frames;
    Script({[&] { m_pInput->TapKey(XK_Down); },
            [&] { m_pInput->TapKey(XK_Down); },
            [&] { m_pInput->TapKey(XK_Right); },
            [&] { m_pInput->TapKey(XK_End); },
            [&] {
                for (const Window window : ShownMenuWindows(m_pDisplay))
                    frames.push_back(WindowFrame(m_pDisplay, window));
                m_pInput->TapKey(XK_Return);
                m_pInput->Sync();
            }});
    EXPECT_EQ(TrackAndPump(menu, at), -1);
    StopScript();
    EXPECT_EQ(deep.runs.count, 1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].origin.x, frames[0].origin.x + frames[0].size.width - 2) << "beside its item";
    EXPECT_EQ(frames[1].origin.y, area.origin.y);
    EXPECT_EQ(frames[1].size.height, area.size.height);
    menu.DisconnectItems(true);
}

// A menu asked to open with item 0 far above the work area (a list's chosen item opened over its control)
// opens scrolled to the items that would have been in the area.
TEST_F(MenuOnScreen, ATallMenuOpenedAboveTheWorkAreaShowsTheItemsThatWouldBeInIt)
{
    const int32_t screenWidth = DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay));
    const C2DRectangle area(0, 50, screenWidth, 500);
    const CWorkArea workArea(m_pDisplay, area);
    CPopupMenu menu;
    FillLongMenu(menu, 300);
    const C2DPoint at(100, -1500);
    Script({[&] { m_pInput->TapKey(XK_Down); }, [&] { m_pInput->TapKey(XK_Return); }});
    const int32_t first = TrackAndPump(menu, at);
    StopScript();
    const CX11Menu& native = NativeMenu(menu);
    // Where the first item shown would have been: in the area, near its top.
    const int32_t meant = at.y + native.GetItemRect(first).origin.y - native.GetItemRect(0).origin.y;
    EXPECT_GE(meant, area.origin.y);
    EXPECT_LT(meant, area.origin.y + CX11Menu::GetScrollMarkHeight() + native.GetItemRect(first).size.height);
}

// A window shorter than its menu shows whole items only, between a strip at each end that holds nothing but a
// scroll mark where there are items beyond; its layout answers the items shown, the item under a point and
// the least scroll that shows an item.
TEST(MenuDrawing, AWindowShorterThanItsMenuShowsWholeItemsBetweenItsScrollMarks)
{
    // Rows of two heights: a separator every seventh item.
    CMenu menu("Long");
    for (int32_t i = 0; i < 80; ++i)
        if (i % 7 == 6)
            menu.AddSeparator();
        else
            menu.AddItem(("Item " + std::to_string(i)).c_str(), i % 5 == 0 ? "Ctrl+I" : nullptr);
    const CX11Menu& native = NativeMenu(menu);
    const int32_t count = menu.GetItemsCount();
    const C2DSize whole = native.GetSize();
    const C2DSize window(whole.width, 301);
    const int32_t mark = CX11Menu::GetScrollMarkHeight();
    ASSERT_TRUE(native.Scrolls(window));
    EXPECT_FALSE(native.Scrolls(whole));
    const int32_t lastFirst = native.GetLastFirst(window.height);
    EXPECT_EQ(native.GetLastFirst(whole.height), 0);

    auto pixel = [](cairo_surface_t* pSurface, int x, int y) {
        const auto* data = cairo_image_surface_get_data(pSurface);
        return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(pSurface))[x] & 0xFFFFFF;
    };
    const struct
    {
        const char* name;
        int32_t first;
    } views[] = {{"MenuViewTop", 0}, {"MenuViewMiddle", 25}, {"MenuViewEnd", lastFirst}, {"MenuViewPast", 1000}};
    for (const auto& v : views)
    {
        SCOPED_TRACE(v.name);
        const CX11Menu::SView view{window, std::min(v.first, lastFirst)};
        int32_t first = 0, last = -1;
        native.GetShownItems(CX11Menu::SView{window, v.first}, first, last);
        ASSERT_LE(first, last);
        const bool atEnd = v.first >= lastFirst;
        EXPECT_EQ(last == count - 1, atEnd);
        EXPECT_EQ(first, atEnd ? lastFirst : v.first);
        // Whole rows, without gaps, from the upper strip down or, at the end, up to the lower strip.
        int32_t y = native.GetItemRect(first, view).origin.y;
        if (!atEnd)
        {
            EXPECT_EQ(y, mark);
        }
        for (int32_t i = first; i <= last; ++i)
        {
            const C2DRectangle rect = native.GetItemRect(i, view);
            EXPECT_EQ(rect.origin.y, y) << i;
            EXPECT_EQ(native.ItemAt(C2DPoint(10, rect.origin.y + rect.size.height / 2), view), i);
            y += rect.size.height;
        }
        EXPECT_LE(y, window.height - mark);
        if (atEnd)
        {
            EXPECT_EQ(y, window.height - mark);
        }
        EXPECT_TRUE(native.GetItemRect(first - 1, view).IsEmpty());
        EXPECT_TRUE(native.GetItemRect(last + 1, view).IsEmpty());
        EXPECT_EQ(native.ItemAt(C2DPoint(10, mark - 1), view), -1);
        EXPECT_EQ(native.ItemAt(C2DPoint(10, window.height - mark), view), -1);
        EXPECT_EQ(native.ScrollMarkAt(C2DPoint(10, 2), view), -1);
        EXPECT_EQ(native.ScrollMarkAt(C2DPoint(10, window.height - 2), view), 1);
        EXPECT_EQ(native.ScrollMarkAt(C2DPoint(10, window.height / 2), view), 0);

        // The least move that shows an item: one above becomes the first, one below the last.
        if (first > 0)
        {
            int32_t a = 0, b = -1;
            native.GetShownItems(CX11Menu::SView{window, native.FirstShowing(first - 1, view)}, a, b);
            EXPECT_EQ(a, first - 1);
        }
        if (last < count - 1)
        {
            int32_t a = 0, b = -1;
            native.GetShownItems(CX11Menu::SView{window, native.FirstShowing(last + 2, view)}, a, b);
            EXPECT_EQ(b, last + 2);
        }
        EXPECT_EQ(native.FirstShowing((first + last) / 2, view), view.first);

        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, window.width, window.height);
        cairo_t* cr = cairo_create(pSurface);
        native.Draw(cr, last, view);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_flush(pSurface);
        if (const char* folder = TarskTest::GetPngOutputFolder())
            cairo_surface_write_to_png(pSurface, (std::string(folder) + "/" + v.name + ".png").c_str());
        // The strips hold no part of an item: only the background, but for an arrow in the middle.
        const uint32_t background = pixel(pSurface, 10, 3);
        for (int32_t x = 2; x < window.width - 2; x += 3)
            for (int32_t y = 2; y < mark; ++y)
            {
                const bool arrow = std::abs(x - window.width / 2) <= 6;
                if (!arrow)
                {
                    ASSERT_EQ(pixel(pSurface, x, y), background) << x << "," << y;
                    ASSERT_EQ(pixel(pSurface, x, window.height - 1 - y), background) << x << "," << y;
                }
            }
        // A mark at each end with items beyond it.
        const bool up = (pixel(pSurface, window.width / 2, mark / 2) & 0xFF) < 0x80;
        const bool down = (pixel(pSurface, window.width / 2, window.height - mark / 2) & 0xFF) < 0x80;
        EXPECT_EQ(up, first > 0);
        EXPECT_EQ(down, last < count - 1);
        // The highlighted item is painted whole.
        const C2DRectangle highlighted = native.GetItemRect(last, view);
        if (!native.GetItem(last)->separator)
        {
            EXPECT_EQ(pixel(pSurface, 6, highlighted.origin.y), kHighlightBlue);
            EXPECT_EQ(pixel(pSurface, 6, highlighted.origin.y + highlighted.size.height - 1), kHighlightBlue);
        }
        cairo_surface_destroy(pSurface);
    }
}

TEST(MenuDrawing, ItemsChecksSeparatorsAndArrowsArePainted)
{
    CMenu menu("Look");
    CMenu sub("Sub");
    menu.AddItem("Checked item", "Ctrl+K");
    menu.AddSeparator();
    menu.AddItem("Disabled item", nullptr);
    menu.AddSubMenu(&sub, false);
    menu.AddItem("A rather long item title that sets the width", "Shift+Alt+L");
    menu.SetItemChecked(0, true);
    menu.SetItemEnabled(2, false);
    const auto size = NativeMenu(menu).GetSize();
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    cairo_t* cr = cairo_create(pSurface);
    NativeMenu(menu).Draw(cr, 3);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_flush(pSurface);
    if (const char* folder = TarskTest::GetPngOutputFolder())
        cairo_surface_write_to_png(pSurface, (std::string(folder) + "/MenuDrawing.png").c_str());

    auto pixel = [&](int x, int y) {
        const auto* data = cairo_image_surface_get_data(pSurface);
        return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(pSurface))[x] & 0xFFFFFF;
    };
    // The highlighted holder is blue; its arrow is white on it.
    const C2DRectangle holder = NativeMenu(menu).GetItemRect(3);
    EXPECT_EQ(pixel(6, holder.origin.y + 2), 0x3373D9u);
    // Every item's row fits the menu and the layout has no gaps.
    int32_t y = NativeMenu(menu).GetItemRect(0).origin.y;
    for (int32_t i = 0; i < menu.GetItemsCount(); ++i)
    {
        const C2DRectangle rect = NativeMenu(menu).GetItemRect(i);
        EXPECT_EQ(rect.origin.y, y) << i;
        EXPECT_EQ(NativeMenu(menu).ItemAt(C2DPoint(10, rect.origin.y + rect.size.height / 2)), i);
        y += rect.size.height;
    }
    EXPECT_LE(y, size.height);
    EXPECT_EQ(NativeMenu(menu).ItemAt(C2DPoint(10, 1)), -1);
    EXPECT_EQ(NativeMenu(menu).ItemAt(C2DPoint(size.width + 1, 10)), -1);
    cairo_surface_destroy(pSurface);
    menu.DisconnectItems(true);
}

}  // namespace
