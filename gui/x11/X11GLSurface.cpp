/*
 * Gives a view an OpenGL drawing area by placing an X child window, with its own visual, colormap
 * and GLX context, inside the view's top-level window. Create picks a configuration, makes the
 * window and then the context, and ends in Follow, which maps the window if the view shows.
 * Drawing goes between MakeCurrent and RestorePrevious, which count nested calls and save the
 * thread's earlier context. Expose events come back from the event loop through a small handler
 * that calls the owner's repaint callback. Destroy undoes all of it and also serves as the cleanup
 * when the context cannot be made.
 */
#include "gui/x11/X11GLSurface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>

#include "gui/x11/X11EventLoop.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DRectangle;

namespace
{

// Refers to the surface's own callback rather than a copy, so it must not outlive the surface.
class CGLWindowHandler : public IX11EventHandler
{
public:
    explicit CGLWindowHandler(std::function<void()>& onExpose) : m_OnExpose(onExpose) {}
    // The count says how many Expose events still follow: a series of 2, 1, 0 repaints at 0. An
    // empty callback is skipped because calling an empty std::function throws.
    void OnX11Event(XEvent& event) override
    {
        // One repaint for a series of exposures.
        if (event.type == Expose && event.xexpose.count == 0 && m_OnExpose)
            m_OnExpose();
    }

private:
    std::function<void()>& m_OnExpose;
};

// The preferred configuration first: deep depth buffer with 4, then 2 samples, then none; the same with a
// 24-bit depth buffer, which is what Mesa offers.
GLXFBConfig ChooseConfig(Display* pDisplay, int screen)
{
    // Depth is the outer loop, so 32 bits without multisampling wins over 24 bits with 4 samples.
    for (const int depth : {32, 24})
        for (const int samples : {4, 2, 0})
        {
            // At most ten pairs and the closing None are written, 21 of the 32 entries.
            int attributes[32];
            int n = 0;
            auto add = [&](int name, int value) {
                attributes[n++] = name;
                attributes[n++] = value;
            };
            add(GLX_X_RENDERABLE, True);
            add(GLX_RENDER_TYPE, GLX_RGBA_BIT);
            add(GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT);
            add(GLX_DOUBLEBUFFER, True);
            add(GLX_RED_SIZE, 8);
            add(GLX_GREEN_SIZE, 8);
            add(GLX_BLUE_SIZE, 8);
            add(GLX_DEPTH_SIZE, depth);
            if (samples > 0)
            {
                add(GLX_SAMPLE_BUFFERS, 1);
                add(GLX_SAMPLES, samples);
            }
            attributes[n] = None;
            int count = 0;
            GLXFBConfig* pConfigs = glXChooseFBConfig(pDisplay, screen, attributes, &count);
            // Null means that nothing matched, so the next, weaker request is tried.
            if (!pConfigs)
                continue;
            GLXFBConfig chosen = nullptr;
            // The first config with a visual the window can be made with.
            for (int i = 0; i < count && !chosen; ++i)
                if (XVisualInfo* pInfo = glXGetVisualFromFBConfig(pDisplay, pConfigs[i]))
                {
                    if (pInfo->depth == 24 || pInfo->depth == 32)
                        chosen = pConfigs[i];
                    XFree(pInfo);
                }
            // Frees only the array; the chosen configuration handle stays valid after it.
            XFree(pConfigs);
            if (chosen)
                return chosen;
        }
    return nullptr;
}

}  // namespace

CX11GLSurface::CX11GLSurface(std::function<void()> onExpose) : m_OnExpose(std::move(onExpose)) {}

TX11WindowId CX11GLSurface::GetParentWindowFor(CX11View* pView)
{
    // A view that is a top level itself (made straight inside a foreign window) gets the GL window
    // inside its own, over all of it.
    CX11View* pTop = pView ? pView->GetTopLevel() : nullptr;
    return pTop ? pTop->GetX11Window() : 0;
}

CX11GLSurface::~CX11GLSurface()
{
    Destroy();
}

bool CX11GLSurface::Create(CX11View* pView)
{
    // Whatever an earlier call made goes first, so a surface can be created again under another
    // parent.
    Destroy();
    CX11EventLoop& loop = CX11EventLoop::Get();
    Display* pDisplay = loop.OpenDisplay() ? loop.GetDisplay() : nullptr;
    const Window parent = GetParentWindowFor(pView);
    if (!pDisplay || !parent)
        return false;
    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(pDisplay, &errorBase, &eventBase))
        return false;
    // X reports errors asynchronously. The count taken here is compared after each XSync below,
    // and any rise is treated as a failure.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    const int screen = DefaultScreen(pDisplay);
    GLXFBConfig config = ChooseConfig(pDisplay, screen);
    if (!config)
        return false;
    XVisualInfo* pInfo = glXGetVisualFromFBConfig(pDisplay, config);
    if (!pInfo)
        return false;

    // Remembered now so that the Follow at the end finds the frame unchanged and only has to map
    // the window.
    m_Frame = pView->GetFrameInTopLevel();
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    // A window whose visual differs from its parent's needs a colormap of that visual and an
    // explicit border pixel, or X answers BadMatch.
    const Colormap colormap = XCreateColormap(pDisplay, RootWindow(pDisplay, screen), pInfo->visual, AllocNone);
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    // Only what the window itself needs: the rest of the input goes to the top level below it.
    attributes.event_mask = ExposureMask;
    // X rejects a zero width or height, so an empty view gets a 1 x 1 window, which Follow leaves
    // unmapped.
    const Window window =
        XCreateWindow(pDisplay, parent, m_Frame.origin.x, m_Frame.origin.y, unsigned(std::max(m_Frame.size.width, 1)),
                      unsigned(std::max(m_Frame.size.height, 1)), 0, pInfo->depth, InputOutput, pInfo->visual,
                      CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    XFree(pInfo);
    XSync(pDisplay, False);
    // Xlib picks the window id on the client side, so a nonzero id does not prove that the server
    // made the window; the error count does.
    if (!window || CX11EventLoop::GetErrorCount() != errors)
    {
        if (window)
            XDestroyWindow(pDisplay, window);
        XFreeColormap(pDisplay, colormap);
        XSync(pDisplay, False);
        return false;
    }
    // From here the members own the window and colormap, and a later failure can leave them to
    // Destroy.
    m_Window = window;
    m_Parent = parent;
    m_Colormap = colormap;
    // Sizes in the request are minimums, so the real values are read back.
    glXGetFBConfigAttrib(pDisplay, config, GLX_SAMPLES, &m_Samples);
    glXGetFBConfigAttrib(pDisplay, config, GLX_DEPTH_SIZE, &m_DepthBits);
    auto* pHandler = new CGLWindowHandler(m_OnExpose);
    m_pHandler = pHandler;
    loop.RegisterWindow(window, pHandler);

    GLXContext context = glXCreateNewContext(pDisplay, config, GLX_RGBA_TYPE, nullptr, True);
    XSync(pDisplay, False);
    if (!context || CX11EventLoop::GetErrorCount() != errors)
    {
        // m_pContext is not set yet, so Destroy would miss this context.
        if (context)
            glXDestroyContext(pDisplay, context);
        Destroy();
        return false;
    }
    m_pContext = context;
    m_bMapped = false;
    Follow(pView);
    return true;
}

// Can be called at any time, also twice, since each handle is checked and then cleared. Without a
// display the X calls are skipped and the handles are just dropped.
void CX11GLSurface::Destroy()
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (m_pContext && pDisplay)
    {
        if (glXGetCurrentContext() == static_cast<GLXContext>(m_pContext))
        {
            // Whatever was current before us comes back; without anything the thread is left empty.
            if (m_CurrentDepth > 0)
            {
                // Collapses nested MakeCurrent calls: at depth 3 a single RestorePrevious would
                // only count down to 2. It must run while m_pContext is still set, or it returns
                // at once.
                m_CurrentDepth = 1;
                RestorePrevious();
            }
            // Still current if it was the saved context itself or was made current without
            // MakeCurrent.
            if (glXGetCurrentContext() == static_cast<GLXContext>(m_pContext))
                glXMakeCurrent(pDisplay, None, nullptr);
        }
        glXDestroyContext(pDisplay, static_cast<GLXContext>(m_pContext));
    }
    m_pContext = nullptr;
    m_CurrentDepth = 0;
    if (m_Window)
    {
        CX11EventLoop::Get().UnregisterWindow(m_Window);
        if (pDisplay)
        {
            // The parent may have taken the window with it already: the error handler counts that.
            XDestroyWindow(pDisplay, m_Window);
            XSync(pDisplay, False);
        }
        m_Window = 0;
    }
    m_Parent = 0;
    if (m_Colormap && pDisplay)
        XFreeColormap(pDisplay, m_Colormap);
    m_Colormap = 0;
    // Deleted only after the window is unregistered, as the loop holds this pointer until then.
    // The cast gives delete the real type.
    delete static_cast<CGLWindowHandler*>(m_pHandler);
    m_pHandler = nullptr;
    m_bMapped = false;
}

void CX11GLSurface::Follow(CX11View* pView)
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!m_Window || !pDisplay || !pView)
        return;
    const C2DRectangle frame = pView->GetFrameInTopLevel();
    // An empty frame counts as hidden, because the window itself cannot be smaller than 1 x 1.
    const bool bShow = !pView->IsHiddenOrHasHiddenAncestor() && frame.size.width > 0 && frame.size.height > 0;
    if (frame != m_Frame)
    {
        m_Frame = frame;
        XMoveResizeWindow(pDisplay, m_Window, frame.origin.x, frame.origin.y, unsigned(std::max(frame.size.width, 1)),
                          unsigned(std::max(frame.size.height, 1)));
    }
    if (bShow != m_bMapped)
    {
        m_bMapped = bShow;
        if (bShow)
            XMapWindow(pDisplay, m_Window);
        else
            XUnmapWindow(pDisplay, m_Window);
    }
    XFlush(pDisplay);
}

bool CX11GLSurface::MakeCurrent()
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!m_pContext || !pDisplay)
        return false;
    // Counted before the switch is tried, so a call that fails in the switch below still needs its
    // RestorePrevious.
    if (m_CurrentDepth++ == 0)
    {
        m_pPreviousDisplay = glXGetCurrentDisplay();
        m_pPreviousContext = glXGetCurrentContext();
        m_PreviousDraw = glXGetCurrentDrawable();
        m_PreviousRead = glXGetCurrentReadDrawable();
    }
    // The drawable is compared too: the same context may be current on another one.
    if (glXGetCurrentContext() == static_cast<GLXContext>(m_pContext) && glXGetCurrentDrawable() == m_Window)
        return true;
    return glXMakeContextCurrent(pDisplay, m_Window, m_Window, static_cast<GLXContext>(m_pContext)) == True;
}

void CX11GLSurface::RestorePrevious()
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    // The count drops only when the earlier checks pass. From 2 it goes to 1 and nothing changes;
    // from 1 it reaches 0 and the saved state returns. An extra call at 0 does nothing.
    if (!m_pContext || !pDisplay || m_CurrentDepth <= 0 || --m_CurrentDepth > 0)
        return;
    auto* pPreviousDisplay = static_cast<Display*>(m_pPreviousDisplay);
    auto previousContext = static_cast<GLXContext>(m_pPreviousContext);
    // The earlier context may belong to another connection, so it is restored on its own display.
    if (previousContext && pPreviousDisplay)
        glXMakeContextCurrent(pPreviousDisplay, m_PreviousDraw, m_PreviousRead, previousContext);
    else
        glXMakeContextCurrent(pDisplay, None, None, nullptr);
    m_pPreviousDisplay = nullptr;
    m_pPreviousContext = nullptr;
    m_PreviousDraw = m_PreviousRead = 0;
}

void CX11GLSurface::SwapBuffers()
{
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (m_pContext && pDisplay && m_Window)
        glXSwapBuffers(pDisplay, m_Window);
}

}  // namespace Tarsk::GUI
