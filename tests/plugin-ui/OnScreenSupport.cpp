#include <gtest/gtest.h>

#include "tests/plugin-ui/OnScreenSupport.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "gui/x11/X11EventLoop.h"
#include "tests/support/ScreenPicture.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace PluginUITest
{

namespace
{

void PumpOnce()
{
    Tarsk::GUI::CX11EventLoop& loop = Tarsk::GUI::CX11EventLoop::Get();
    if (loop.GetDisplay())
        XSync(loop.GetDisplay(), False);
    loop.RunPending();
}

}  // namespace

bool PumpUntil(const std::function<bool()>& condition, int passes)
{
    // At least the given passes, and on a busy machine for as long as half a minute: work posted to the
    // user-interface thread may wait for a core.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < passes || std::chrono::steady_clock::now() < deadline; ++i)
    {
        PumpOnce();
        if (condition())
            return true;
        usleep(2000);
    }
    return condition();
}

void Pump(int passes)
{
    for (int i = 0; i < passes; ++i)
    {
        PumpOnce();
        usleep(2000);
    }
}

// The screen around the dialog, as the user sees it.
void SaveScreen(const char* name, int x0, int y0, int width, int height)
{
    if (Display* display = Tarsk::GUI::CX11EventLoop::Get().GetDisplay())
        TarskTest::SaveAreaPicture(display, DefaultRootWindow(display), x0, y0, width, height, name);
}

}  // namespace PluginUITest
