#pragma once
// A host's side of the effect's editor for benchmarks: the stereo module loaded with dlopen, an instance
// made through its binary interface, and a window of the bench's own X connection standing for the host's
// editor window, into which effEditOpen opens the editor. Needs an X display (run under Xvfb); the module
// must find its factory data folder beside it (built by the tarsk_factory_data target).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/vst/VSTInterface.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace TarskBench
{

constexpr unsigned long kSkinBenchSentinel = 0xFF00FF;

inline VstIntPtr SkinBenchHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

class CEditorBenchHost
{
public:
    // The stereo module, or the one at modulePath when given.
    bool Start(std::string& error, const char* modulePath = nullptr)
    {
        // A server that has just let go of a connection may refuse the next one for a moment.
        for (int attempt = 0; attempt < 50 && !m_display; ++attempt)
        {
            m_display = XOpenDisplay(nullptr);
            if (!m_display)
                usleep(20000);
        }
        if (!m_display)
        {
            error = "no X display";
            return false;
        }
        // TARSK_BENCH_MODULE names another build (with its data folder beside it), to compare with.
        const char* other = std::getenv("TARSK_BENCH_MODULE");
        m_module = dlopen(modulePath ? modulePath : (other ? other : TARSK_VST_STEREO_MODULE), RTLD_NOW | RTLD_LOCAL);
        auto entry = m_module ? reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(m_module, "VSTPluginMain"))
                              : nullptr;
        m_effect = entry ? entry(&SkinBenchHostCallback) : nullptr;
        if (!m_effect)
        {
            error = "the stereo module did not load";
            return false;
        }
        Dispatch(effOpen);
        ERect* rect = nullptr;
        Dispatch(effEditGetRect, 0, 0, &rect);
        if (rect)
        {
            m_width = rect->right - rect->left;
            m_height = rect->bottom - rect->top;
        }
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, unsigned(m_width),
                                     unsigned(m_height), 0, 0, kSkinBenchSentinel);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
        return m_width > 0 && m_height > 0;
    }

    ~CEditorBenchHost()
    {
        if (m_effect)
        {
            Dispatch(effEditClose);
            Dispatch(effClose);
        }
        if (m_display)
        {
            if (m_host)
                XDestroyWindow(m_display, m_host);
            XCloseDisplay(m_display);
        }
        if (m_module)
            dlclose(m_module);
    }

    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return m_effect->dispatcher(m_effect, opcode, index, value, ptr, 0.0f);
    }

    bool Open()
    {
        XSetWindowBackground(m_display, m_host, kSkinBenchSentinel);
        XClearWindow(m_display, m_host);
        XSync(m_display, False);
        if (Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_host)) != 1)
            return false;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_display, m_host, &root, &parent, &children, &count);
        m_child = count == 1 ? children[0] : 0;
        if (children)
            XFree(children);
        return m_child != 0 && IdleUntilPainted();
    }

    void Close() { Dispatch(effEditClose); }

    // The host's editor window taken off the screen (as a host that hides rather than closes the editor
    // window does) and put back.
    void Hide()
    {
        XUnmapWindow(m_display, m_host);
        XSync(m_display, False);
    }
    void Show()
    {
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
    }

    AEffect* GetEffect() const { return m_effect; }

    // Paints the editor's window over with the sentinel and exposes all of it, as a host's window
    // manager does after uncovering it.
    void Invalidate()
    {
        GC gc = XCreateGC(m_display, m_child, 0, nullptr);
        XSetForeground(m_display, gc, kSkinBenchSentinel);
        XFillRectangle(m_display, m_child, gc, 0, 0, unsigned(m_width), unsigned(m_height));
        XFreeGC(m_display, gc);
        XClearArea(m_display, m_child, 0, 0, 0, 0, True);
        XSync(m_display, False);
    }

    bool IdleUntilPainted()
    {
        for (int attempt = 0; attempt < 100000; ++attempt)
        {
            Dispatch(effEditIdle);
            if (ProbesPainted())
                return true;
        }
        return false;
    }

private:
    // Corners, edges and the middle of the window.
    bool ProbesPainted()
    {
        XSync(m_display, False);
        const int xs[] = {1, m_width / 2, m_width - 2};
        const int ys[] = {1, m_height / 2, m_height - 2};
        for (int y : ys)
            for (int x : xs)
            {
                XImage* image = XGetImage(m_display, m_child, x, y, 1, 1, AllPlanes, ZPixmap);
                if (!image)
                    return false;
                const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                XDestroyImage(image);
                if (pixel == kSkinBenchSentinel)
                    return false;
            }
        return true;
    }

    Display* m_display = nullptr;
    void* m_module = nullptr;
    AEffect* m_effect = nullptr;
    Window m_host = 0;
    Window m_child = 0;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace TarskBench

#endif
