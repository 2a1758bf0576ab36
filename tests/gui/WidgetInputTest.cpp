/*
 * Sends simulated clicks, keys and pointer moves through the X server and checks what widgets
 * report and what the host's window receives. Input travels asynchronously, so tests send it, pump
 * until the expected number of events has arrived, and often pump a little longer to catch surplus
 * ones before comparing exactly. Mouse and keyboard targets only log their calls, and the logs are
 * compared as lists of strings. Keys that come back to the host are read from the host's own
 * connection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11View.h"
#include "tests/gui/WidgetTestSupport.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Graphics::C2DEmptyGraphics;
using Tarsk::Graphics::CColorDrawer;
using Tarsk::Graphics::CRGBColor;
using namespace Tarsk::GUI;
using namespace WidgetTest;

namespace
{

class WidgetInput : public WidgetOnScreen
{
protected:
    // Places the pointer once and sends the clicks back to back, so they can count as a double
    // click. It does not pump: the caller must do so before looking at a log.
    void Click(IWidget* pWidget, int x, int y, unsigned int button, int times)
    {
        const C2DPoint point = OnScreen(pWidget, x, y);
        m_pInput->MovePointer(point.x, point.y);
        for (int i = 0; i < times; ++i)
            m_pInput->Click(button);
        m_pInput->Sync();
    }

    void MoveTo(IWidget* pWidget, int x, int y)
    {
        const C2DPoint point = OnScreen(pWidget, x, y);
        m_pInput->MovePointer(point.x, point.y);
        m_pInput->Sync();
        // Unlike Click, this pumps, so enter, leave and motion handling has had a chance to run
        // when it returns.
        Pump(4);
    }

    // The key events the host's window received from us, as "press <keysym>".
    std::vector<std::string> HostKeys()
    {
        std::vector<std::string> keys;
        // The round trip brings in the events the server has already sent on this connection;
        // without it XPending could miss some.
        XSync(m_pHostDisplay, False);
        while (XPending(m_pHostDisplay))
        {
            XEvent event;
            XNextEvent(m_pHostDisplay, &event);
            // The send_event flag is set on events made with XSendEvent, so keys the server
            // delivered directly are left out. Events that don't match are taken off the queue and
            // dropped too.
            if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.send_event)
            {
                // Index 0 ignores the modifiers, so a key keeps the same name while Shift is held.
                const KeySym keysym = XLookupKeysym(&event.xkey, 0);
                keys.push_back(std::string(event.type == KeyPress ? "press " : "release ") +
                               (XKeysymToString(keysym) ? XKeysymToString(keysym) : "?"));
            }
        }
        return keys;
    }

    // A widget of the root that takes the keys.
    CShowWidget* MakeFocused(CIsolationWidget* pRoot, CLoggingKeyboardTarget& keyboard)
    {
        CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(10, 10, 50, 50), new CColorDrawer(CRGBColor(1, 2, 3), true));
        // The widget keeps a plain pointer, so callers must clear it or be finished with the
        // widget before the target goes out of scope.
        pWidget->pKeyboard = &keyboard;
        Pump(3);
        pWidget->SetFocus(true);
        XSync(m_pDisplay, False);
        // Focus is granted by the server and reported through events, so it is not there as soon
        // as SetFocus returns.
        EXPECT_TRUE(PumpUntil([pWidget] { return pWidget->HasFocus(); }));
        // Called for its side effect: it drains older keys, so the test's first reading holds only
        // its own.
        HostKeys();
        return pWidget;
    }
};

}  // namespace

TEST_F(WidgetInput, ClicksRaiseDownUpClickAndDoubleClick)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(20, 20, 60, 60), new CColorDrawer(CRGBColor(0, 0, 0), true));
    CLoggingMouseTarget mouse;
    pWidget->pMouse = &mouse;
    ASSERT_TRUE(WaitForPaint(pRoot));

    const std::vector<std::string> twice = {"down", "up", "click", "up", "double"};
    // The second press logs no "down"; its release gives "up" and then "double". A third click
    // starts afresh with "down", "up", "click", which makes 3 + 2 + 3 = 8 entries.
    const std::vector<std::string> thrice = {"down", "up", "click", "up", "double", "down", "up", "click"};
    const struct
    {
        unsigned int button;
        int times;
        std::vector<std::string> expected;
    } cases[] = {{1, 1, {"down", "up", "click"}}, {1, 2, twice}, {3, 2, twice}, {1, 3, thrice}, {3, 3, thrice}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("button " + std::to_string(c.button) + " × " + std::to_string(c.times));
        // Otherwise the first click here could be counted together with the last one of the
        // previous case, as both hit the same spot.
        CX11ClickCounter::Get().Reset();
        mouse.log.clear();
        Click(pWidget, 30, 30, c.button, c.times);
        const size_t n = c.expected.size();
        EXPECT_TRUE(PumpUntil([&mouse, n] { return mouse.log.size() >= n; }));
        // The wait above ends at the expected count; pumping on lets surplus events arrive and
        // fail the exact comparison.
        Pump(3);
        EXPECT_EQ(mouse.log, c.expected);
    }
}

TEST_F(WidgetInput, ClicksPassWhereTheWidgetDoesNotReact)
{
    CIsolationWidget* pRoot = MakeRoot();
    // In each row a single property makes the upper widget ignore the click, so the two reasons
    // are tested apart.
    const struct
    {
        const char* what;
        bool bTransparentGraphics;
        bool bAcceptsMouse;
    } cases[] = {{"graphics not hit", true, true}, {"mouse not accepted", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CShowWidget* pBelow = MakeShow(pRoot, C2DRectangle(20, 20, 80, 80), new CColorDrawer(CRGBColor(0, 0, 0), true));
        // The branches have different pointer types, so one is cast to the common base for the
        // conditional to compile.
        Tarsk::Graphics::I2DGraphics* pGraphics = c.bTransparentGraphics
                                                      ? static_cast<Tarsk::Graphics::I2DGraphics*>(new C2DEmptyGraphics(true, false))
                                                      : new CColorDrawer(CRGBColor(9, 9, 9), true);
        // Has the same rectangle as the widget below and is created later, so it covers it fully
        // and the same coordinates fit both.
        CShowWidget* pAbove = MakeShow(pRoot, C2DRectangle(20, 20, 80, 80), pGraphics);
        pAbove->SetAcceptsMouse(c.bAcceptsMouse);
        CLoggingMouseTarget below, above;
        pBelow->pMouse = &below;
        pAbove->pMouse = &above;
        ASSERT_TRUE(WaitForPaint(pRoot));
        CX11ClickCounter::Get().Reset();
        Click(pAbove, 40, 40, 1, 1);
        EXPECT_TRUE(PumpUntil([&below] { return below.log.size() >= 3; }));
        EXPECT_EQ(below.log, (std::vector<std::string>{"down", "up", "click"}));
        EXPECT_TRUE(above.log.empty());
        // The loggers end with this iteration while the widgets do not, so the pointers are
        // cleared first.
        pAbove->pMouse = nullptr;
        pBelow->pMouse = nullptr;
        // Removing both views keeps this pair from lying under the widgets of the next case.
        pAbove->DestroyNative();
        pBelow->DestroyNative();
    }
}

TEST_F(WidgetInput, AltRaisesKeyCodeSixOnlyWhenWanted)
{
    CIsolationWidget* pRoot = MakeRoot();
    for (bool bWanted : {true, false})
    {
        SCOPED_TRACE(bWanted ? "wanted" : "not wanted");
        CLoggingKeyboardTarget keyboard;
        // With the list left empty, the target wants no key at all.
        if (bWanted)
            keyboard.wanted = {KeyAlt, KeyShift};
        CShowWidget* pWidget = MakeFocused(pRoot, keyboard);
        m_pInput->PressKey(XK_Alt_L);
        m_pInput->PressKey(XK_Shift_L);
        m_pInput->ReleaseKey(XK_Shift_L);
        m_pInput->ReleaseKey(XK_Alt_L);
        m_pInput->Sync();
        std::vector<std::string> hostKeys;
        // HostKeys empties the queue on each call, so the results of the polls are collected here;
        // two keys pressed and released make four.
        EXPECT_TRUE(PumpUntil([&] {
            for (const std::string& key : HostKeys())
                hostKeys.push_back(key);
            return hostKeys.size() >= 4;
        }));
        if (bWanted)
            EXPECT_EQ(keyboard.log, (std::vector<std::string>{"down 6", "down 5", "up 5", "up 6"}));
        else
            EXPECT_TRUE(keyboard.log.empty());
        // The modifier messages reach the host either way.
        EXPECT_EQ(hostKeys, (std::vector<std::string>{"press Alt_L", "press Shift_L", "release Shift_L", "release Alt_L"}));
        pWidget->pKeyboard = nullptr;
        pWidget->DestroyNative();
    }
}

TEST_F(WidgetInput, KeysNobodyWantsReachTheHostOnce)
{
    CIsolationWidget* pRoot = MakeRoot();
    CLoggingKeyboardTarget keyboard;
    // Only Escape is wanted, so the letter should go to the host and Escape to the widget.
    keyboard.wanted = {KeyEscape};
    CShowWidget* pWidget = MakeFocused(pRoot, keyboard);
    m_pInput->TapKey(XK_a);
    m_pInput->TapKey(XK_Escape);
    m_pInput->Sync();
    std::vector<std::string> hostKeys;
    EXPECT_TRUE(PumpUntil([&] {
        for (const std::string& key : HostKeys())
            hostKeys.push_back(key);
        return hostKeys.size() >= 2 && keyboard.log.size() >= 2;
    }));
    // Reads once more after the counts are met: a key passed on twice, or an Escape that leaked to
    // the host, would show up here.
    Pump(5);
    for (const std::string& key : HostKeys())
        hostKeys.push_back(key);
    EXPECT_EQ(hostKeys, (std::vector<std::string>{"press a", "release a"}));
    EXPECT_EQ(keyboard.log, (std::vector<std::string>{"down 4", "up 4"}));
    pWidget->pKeyboard = nullptr;
}

TEST_F(WidgetInput, MouseOverFollowsWhatCoversTheWidget)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(10, 10, 100, 100), new CColorDrawer(CRGBColor(0, 0, 0), true));
    // In the root's x the widget spans 10 to 109 and the cover 60 to 159, so they overlap from 60
    // to 109 with the cover on top.
    CShowWidget* pCover = MakeShow(pRoot, C2DRectangle(60, 10, 100, 100), new CColorDrawer(CRGBColor(9, 9, 9), true));
    CCursor hand(OSXGUIUtils::CreateStandardCursor(kCursorHand));
    pWidget->SetCursor(&hand);
    CCounter& changes = Counter();
    pWidget->GetMouseOverChangedEvent().AddListener(changes);
    ASSERT_TRUE(WaitForPaint(pRoot));

    // Parks the pointer first so that the next move is a real entry, whatever its position was
    // before.
    MoveTo(pRoot, 250, 150);  // outside both
    MoveTo(pWidget, 20, 50);
    EXPECT_TRUE(PumpUntil([pWidget] { return pWidget->IsMouseOver(); }));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(OSXGUIUtils::GetCurrentCursor(), hand.GetNativeCursor());

    // Onto the covering sibling: the widget is left exactly once.
    MoveTo(pWidget, 70, 50);
    // Widget x 70 is root x 80, still inside the widget's rectangle but under the cover.
    EXPECT_TRUE(PumpUntil([pWidget] { return !pWidget->IsMouseOver(); }));
    Pump(4);
    EXPECT_EQ(changes.count, 2);
    EXPECT_TRUE(pCover->IsMouseOver());
    MoveTo(pWidget, 80, 60);
    // This move stays within the overlap, so the count remains at one entry and one exit.
    EXPECT_EQ(changes.count, 2);
}

TEST_F(WidgetInput, EnteringOverACoveringViewChangesNothing)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pWidget = MakeShow(pRoot, C2DRectangle(10, 10, 100, 100), new CColorDrawer(CRGBColor(0, 0, 0), true));
    CCursor hand(OSXGUIUtils::CreateStandardCursor(kCursorHand));
    pWidget->SetCursor(&hand);
    // A plain view over all of the widget.
    auto* pRootView = CX11View::FromObject(static_cast<CX11Object*>(pRoot->GetNativeHandle()));
    // Added after the widget, so it lies on top, and its 150 by 150 area contains the widget's 10
    // to 109 on both axes.
    pRootView->AddSubview(new CX11View(nullptr, C2DRectangle(0, 0, 150, 150)));
    CCounter& changes = Counter();
    pWidget->GetMouseOverChangedEvent().AddListener(changes);
    ASSERT_TRUE(WaitForPaint(pRoot));

    MoveTo(pRoot, 250, 180);
    void* pCross = OSXGUIUtils::GetStandardCursor(kCursorCross);
    // Set once the pointer is parked, as a marker: a change to the hand, or a reset to some other
    // cursor, would show in the last check.
    OSXGUIUtils::SetCurrentCursor(pCross);
    MoveTo(pWidget, 30, 30);
    // The first move enters the widget's rectangle and this one moves within it, so both entry and
    // motion are covered.
    MoveTo(pWidget, 40, 40);
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(pWidget->IsMouseOver());
    EXPECT_EQ(OSXGUIUtils::GetCurrentCursor(), pCross);
}
