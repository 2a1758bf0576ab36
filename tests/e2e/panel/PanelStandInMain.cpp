// A stand-in for a desktop's file dialog program ("zenity"), for the end-to-end editor tests: the test
// installs it under that name in a folder on the plug-in's PATH. Like the real program it shows a window of
// its own: titled "Panel Stand-In", carrying its process id, and, when started with "--attach=<window>",
// transient for that window (with "--modal", a modal dialog of it). It records its arguments, and answers
// when the test says so, all through files beside it:
//   panel-log     one line per run: the arguments, separated by tabs (appended)
//   panel-window  the id of its window, once mapped (replaced)
//   panel-answer  what to print (its first line) and exit 0; an empty file: exit 1, as a cancelled dialog
// It gives up after 60 seconds without an answer.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    std::string folder = argv[0];
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    unsigned long attach = 0;
    bool modal = false;
    {
        std::ofstream log(folder + "panel-log", std::ios::app);
        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            log << (i > 1 ? "\t" : "") << argument;
            if (argument.rfind("--attach=", 0) == 0)
                attach = std::strtoul(argument.c_str() + 9, nullptr, 0);
            modal = modal || argument == "--modal";
        }
        log << "\n";
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, 0xD0E0F0);
    XStoreName(display, window, "Panel Stand-In");
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (attach)
        XSetTransientForHint(display, window, attach);
    if (modal)
    {
        const Atom state = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&state), 1);
    }
    XMapWindow(display, window);
    XSync(display, False);
    {
        std::ofstream(folder + "panel-window.tmp") << window << "\n";
        std::rename((folder + "panel-window.tmp").c_str(), (folder + "panel-window").c_str());
    }

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until)
    {
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
        }
        std::ifstream answer(folder + "panel-answer");
        if (answer)
        {
            std::string line;
            const bool given = static_cast<bool>(std::getline(answer, line));
            std::remove((folder + "panel-answer").c_str());
            std::remove((folder + "panel-window").c_str());
            XCloseDisplay(display);
            if (!given || line.empty())
                return 1;
            std::printf("%s\n", line.c_str());
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
    return 1;
}
