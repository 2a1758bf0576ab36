#pragma once
// The X side of an OpenGL view: a real X child window of the view's top level, made with the visual of
// the frame-buffer configuration chosen for it, the GL context drawn through it, and the switching of
// the thread's current context. The window follows the view's place in its top level and whether it
// shows; input is not selected on it, so clicks and the wheel fall through to the top level's window and
// reach the view through the toolkit's own hit test. No Xlib or GLX types here.

#include <cstdint>
#include <functional>

#include "core/Geometry.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI
{

class CX11GLSurface
{
public:
    // Called when the server asks for the window's contents again (Expose).
    explicit CX11GLSurface(std::function<void()> onExpose);
    ~CX11GLSurface();

    CX11GLSurface(const CX11GLSurface&) = delete;
    CX11GLSurface& operator=(const CX11GLSurface&) = delete;

    // Makes the window under the view's top level (which must have an X window) and the context. False
    // without a display, without a usable configuration or when X refuses; nothing is kept then.
    bool Create(CX11View* pView);
    // Destroys the context (released first when current) and the window.
    void Destroy();
    bool HasContext() const { return m_pContext != nullptr; }
    TX11WindowId GetWindow() const { return m_Window; }
    // The X window the GL window was made in; 0 without one.
    TX11WindowId GetParentWindow() const { return m_Parent; }
    // The X window a GL window for the view would be made in now; 0 when there is none.
    static TX11WindowId GetParentWindowFor(CX11View* pView);
    // The samples per pixel of the chosen configuration (0 without multisampling).
    int32_t GetSamples() const { return m_Samples; }
    int32_t GetDepthBits() const { return m_DepthBits; }

    // Moves and sizes the window to the view's frame in its top level; maps it only while the view and
    // all its ancestors show.
    void Follow(CX11View* pView);

    // Makes the context current on the window, remembering what was current on the thread before; nested
    // calls remember only the outermost state. False without a context.
    bool MakeCurrent();
    // Puts back the context, drawables and display that were current before MakeCurrent, or leaves the
    // thread without a context when there was none.
    void RestorePrevious();
    void SwapBuffers();

private:
    std::function<void()> m_OnExpose;
    TX11WindowId m_Window = 0;
    TX11WindowId m_Parent = 0;
    unsigned long m_Colormap = 0;
    void* m_pContext = nullptr;  // GLXContext
    void* m_pHandler = nullptr;  // the window's event handler
    int32_t m_Samples = 0;
    int32_t m_DepthBits = 0;
    int32_t m_CurrentDepth = 0;
    void* m_pPreviousDisplay = nullptr;
    void* m_pPreviousContext = nullptr;
    unsigned long m_PreviousDraw = 0;
    unsigned long m_PreviousRead = 0;
    Tarsk::Core::C2DRectangle m_Frame;
    bool m_bMapped = false;
};

}  // namespace Tarsk::GUI
