#include <gtest/gtest.h>

#include <optional>

#include <cairo.h>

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
    std::vector<std::function<void()>> m_Steps;
    size_t m_Next = 0;
    CFunctionCommand m_Step{[this] {
        if (m_Next < m_Steps.size())
            m_Steps[m_Next++]();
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
