/*
 * Checks the cursor, system colour, action target and native handle functions of the GUI facade.
 * The cursor tests share a fixture that opens the display of the one event loop before a test body
 * runs. They go from a kind number to a cursor handle, and from the handle to an X cursor or a
 * shape name. The other tests need no fixture and call the facade with plain local objects.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/Command.h"
#include "gui/GUIUtils.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11EventLoop.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

using Tarsk::GUI::CX11EventLoop;
namespace GUIUtils = Tarsk::GUI::GUIUtils;
namespace OSXGUIUtils = Tarsk::GUI::OSXGUIUtils;

namespace
{

class FacadeCursor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    }
};

}  // namespace

TEST_F(FacadeCursor, KindsWithoutACursorOfTheirOwnShowTheArrow)
{
    void* arrow = OSXGUIUtils::GetStandardCursor(0);
    ASSERT_NE(arrow, nullptr);
    EXPECT_STREQ(OSXGUIUtils::GetCursorShapeName(0), "left_ptr");
    // These are gaps between the named kinds plus values outside them: -1 lies below the first, 14
    // just past the last named one (13), and 99 far beyond. They must give the arrow's own handle,
    // not merely a cursor that looks like it.
    for (int32_t kind : {3, 8, 9, 11, 99, -1, 14})
    {
        EXPECT_EQ(OSXGUIUtils::GetStandardCursor(kind), arrow) << kind;
        EXPECT_STREQ(OSXGUIUtils::GetCursorShapeName(kind), "left_ptr") << kind;
    }
    // 5 and 6 are one cursor; the other kinds each have their own.
    EXPECT_EQ(OSXGUIUtils::GetStandardCursor(5), OSXGUIUtils::GetStandardCursor(6));
    struct Case
    {
        int32_t kind;
        const char* name;
    } cases[] = {
        {1, "hand2"},       {2, "crosshair"},  {4, "sb_up_arrow"}, {5, "sb_h_double_arrow"},
        {7, "sb_v_double_arrow"}, {10, "not-allowed"}, {12, "xterm"}, {13, "openhand"},
    };
    // Both sets start with the arrow, so a named kind that fell back to it would fail to insert,
    // just as two kinds sharing a cursor would. Kind 6 is left out of the table because it equals
    // 5.
    std::set<void*> seen{arrow};
    std::set<unsigned long> x11Cursors{OSXGUIUtils::GetX11Cursor(arrow)};
    for (const Case& c : cases)
    {
        void* cursor = OSXGUIUtils::GetStandardCursor(c.kind);
        EXPECT_TRUE(seen.insert(cursor).second) << c.kind;
        EXPECT_STREQ(OSXGUIUtils::GetCursorShapeName(c.kind), c.name);
        // Every shape gives a real X cursor, from the theme or the core cursor font.
        const unsigned long x11Cursor = OSXGUIUtils::GetX11Cursor(cursor);
        EXPECT_NE(x11Cursor, 0u) << c.name;
        EXPECT_TRUE(x11Cursors.insert(x11Cursor).second) << c.name;
    }
    EXPECT_EQ(OSXGUIUtils::GetX11Cursor(nullptr), 0u);
}

TEST_F(FacadeCursor, CreatedCursorsAreSharedAndOwnedByTheCaller)
{
    // Creating takes one reference and RetainCursor a second, so the next two releases balance
    // them and the third is the surplus one.
    void* hand = GUIUtils::CreateStandardCursor(1);
    EXPECT_EQ(hand, OSXGUIUtils::GetStandardCursor(1));
    GUIUtils::RetainCursor(hand);
    GUIUtils::ReleaseCursor(hand);
    GUIUtils::ReleaseCursor(hand);
    // Releasing more than was taken, or something that is no cursor, does no harm.
    GUIUtils::ReleaseCursor(hand);
    int notACursor = 0;
    GUIUtils::ReleaseCursor(&notACursor);
    GUIUtils::RetainCursor(nullptr);
    // The standard cursor must outlive its callers' references: after the surplus release it still
    // has to give an X cursor.
    EXPECT_NE(OSXGUIUtils::GetX11Cursor(OSXGUIUtils::GetStandardCursor(1)), 0u);
    EXPECT_EQ(GUIUtils::CreateCursorFromFile("/tmp/cursor.png"), nullptr);
    EXPECT_EQ(GUIUtils::CreateCursorFromFile(nullptr), nullptr);
}

TEST_F(FacadeCursor, CurrentCursorIsShownOverTheToolkitWindowUnderThePointer)
{
    Display* display = CX11EventLoop::Get().GetDisplay();
    // The window covers x 400 to 479 and y 300 to 359 of the screen, so the pointer at (420, 320)
    // is inside it.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 400, 300, 80, 60, 0, 0, 0);
    struct SHandler : Tarsk::GUI::IX11EventHandler
    {
        void OnX11Event(XEvent&) override {}
    } handler;
    CX11EventLoop::Get().RegisterWindow(window, &handler);
    XMapRaised(display, window);
    // Waits until the server has mapped the window; otherwise the pointer could move before there
    // is a window beneath it.
    XSync(display, False);

    TarskTest::CXTestInput input;
    ASSERT_TRUE(input.IsValid());
    input.MovePointer(420, 320);

    void* cross = OSXGUIUtils::GetStandardCursor(2);
    GUIUtils::SetCurrentCursor(cross);
    EXPECT_EQ(GUIUtils::GetCurrentCursor(), cross);
    XSync(display, False);
    // Something that is no cursor changes nothing.
    int notACursor = 0;
    GUIUtils::SetCurrentCursor(&notACursor);
    GUIUtils::SetCurrentCursor(nullptr);
    EXPECT_EQ(GUIUtils::GetCurrentCursor(), cross);

    EXPECT_EQ(GUIUtils::GetMouseScreenPosition(), Tarsk::Core::C2DPoint(420, 320));
    // This point is outside the window, so the position must come from the screen and not from
    // window events.
    input.MovePointer(3, 1000);
    EXPECT_EQ(GUIUtils::GetMouseScreenPosition(), Tarsk::Core::C2DPoint(3, 1000));

    GUIUtils::SetCurrentCursor(OSXGUIUtils::GetStandardCursor(0));
    // The handler is a local object, so the loop has to forget it before the test returns.
    CX11EventLoop::Get().UnregisterWindow(window);
    XDestroyWindow(display, window);
    XSync(display, False);
}

TEST(FacadeSystemColor, TheToolkitThemePackedAsBGR)
{
    struct Case
    {
        int32_t kind;
        uint32_t colour;
    } cases[] = {
        {0, 0x000000}, {1, 0xFFFFFF}, {2, 0xECECEC}, {3, 0xFFFFFF}, {4, 0}, {7, 0}, {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUIUtils::GetSystemColor(c.kind), c.colour) << c.kind;
}

TEST(FacadeActionTarget, RunsItsCommandAndSharesOneClass)
{
    struct SCounter
    {
        int count = 0;
        void Hit() { ++count; }
    } counter;
    // The command keeps a pointer to the counter, and the target runs the command later, so both
    // are declared before the targets and outlive them.
    Tarsk::Core::TCommand<SCounter> command(&counter, &SCounter::Hit);
    Tarsk::GUI::CX11Object* first = OSXGUIUtils::CreateActionTarget(&command);
    Tarsk::GUI::CX11Object* second = OSXGUIUtils::CreateActionTarget(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetClass(), second->GetClass());
    EXPECT_EQ(first->GetClass(), OSXGUIUtils::GetActionTargetClass());
    // rfind with position 0 matches only at the start, which makes this a prefix test; the rest of
    // the name may vary.
    EXPECT_EQ(std::string(first->GetClass()->GetName()).rfind("COSXActionTarget_0x", 0), 0u);

    first->Send("onAction:");
    first->Send("onAction:");
    second->Send("onAction:");  // without a command nothing runs
    EXPECT_EQ(counter.count, 2);
    delete first;
    delete second;
}

TEST(FacadeHandles, NativeHandleIsTheFirstFieldOfTheRecord)
{
    struct SRecord
    {
        void* handle;
        int other;
    } record{&record, 7};
    EXPECT_EQ(GUIUtils::GetNativeHandle(&record), &record);
    EXPECT_EQ(GUIUtils::GetNativeHandle(nullptr), nullptr);
}
