#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

// Xlib after GoogleTest: its macros would break GoogleTest's headers.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

// The private server answers connections and takes synthetic input: the ground every GUI test stands on.
TEST(XvfbServer, StartsOnceAndTakesSyntheticPointerMoves)
{
    TARSK_REQUIRE_XVFB();
    const char* first = TarskTest::EnsureXvfb();
    EXPECT_EQ(first, TarskTest::EnsureXvfb());
    EXPECT_STREQ(std::getenv("DISPLAY"), first);

    TarskTest::CXTestInput input;
    ASSERT_TRUE(input.IsValid());
    input.MovePointer(123, 45);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(DisplayWidth(display, DefaultScreen(display)), 1280);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    ASSERT_TRUE(XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                              &mask));
    EXPECT_EQ(rootX, 123);
    EXPECT_EQ(rootY, 45);
    XCloseDisplay(display);
}
