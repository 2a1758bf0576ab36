// The VST3 test module's editor view embeds itself as a child of the host's X11 window.
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

namespace
{
using namespace Steinberg;

class VST3TestModuleView : public VST3TestSupport::CModuleTest
{
};

// Returns -1 when the query fails, which cannot be mistaken for a window without children. Xlib
// allocates the child list and the caller must free it; it is null when there are no children.
int ViewChildCount(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

TEST_F(VST3TestModuleView, AttachesAsAChildWindowAndRemovesItself)
{
    TARSK_REQUIRE_XVFB();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The window is never mapped; XQueryTree lists children whether or not anything is visible.
    const Window parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    // Xlib buffers its requests. Waiting for the server here makes the window id valid before it
    // is handed to the view.
    XSync(display, False);
    {
        // The inner scope destroys the plug-in before the parent window and the display connection
        // go away.
        VST3TestSupport::CInstance plugin;
        ASSERT_NE(plugin.controller, nullptr);
        EXPECT_EQ(plugin.controller->createView("other"), nullptr);
        IPlugView* view = plugin.controller->createView("editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
        ViewRect rect;
        ASSERT_EQ(view->getSize(&rect), kResultOk);
        EXPECT_EQ(rect.getWidth(), 300);
        EXPECT_EQ(rect.getHeight(), 200);

        // The window id itself travels in the pointer argument; it is not the address of a
        // variable holding it.
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(ViewChildCount(display, parent), 1);
        ViewRect larger{0, 0, 350, 250};
        EXPECT_EQ(view->onSize(&larger), kResultOk);
        // Takes the child window away but leaves the view object alive, so release() must still
        // follow.
        ASSERT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(ViewChildCount(display, parent), 0);
        EXPECT_EQ(Log().Count("view.removed"), 1);
        view->release();
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

}  // namespace
