#pragma once
// A native widget drawn with OpenGL instead of cairo. It owns a GL context bound to a real X child window
// that follows the widget's view, and turns the view's paint and frame changes into: make the context
// current, run an OpenGL step (Render or Reshape), put back the context that was current before.

#include <memory>

#include "core/CharString.h"
#include "core/Command.h"
#include "gui/Widget.h"

namespace Tarsk::GUI
{
class CX11GLSurface;
}

namespace Tarsk::GUI::OpenGL
{
struct SOpenGLViewNative;
}

namespace Tarsk::GUI::OpenGL
{

class COpenGLWidgetBase : public CWidget
{
public:
    COpenGLWidgetBase();
    // Releases the context and its window before the view goes.
    ~COpenGLWidgetBase() override;

    CX11Class* CreateNativeClass(CX11Class* pSuperclass, const char* className) override;
    void OnFrameChanged() override;
    // A view of the GL view class under the parent's native view.
    bool Create(IWidget* pParent) override;
    // Makes the window and the context and reads the driver's strings.
    bool NotifyOpen(const IWindowCreateEvent& event) override;
    // Render into the back buffer and show it; no cairo painting.
    void OnDraw(INativeEvent& drawEvent) override;
    void NotifyNativeEvent(INativeEvent& nativeEvent) override;
    void OnNativeDestroyed(INativeEvent& nativeEvent) override;

    // Sets viewport and projection for the current size; called with the context current.
    virtual void Reshape() = 0;
    // Draws one frame into the current context.
    virtual void Render() = 0;

    // The driver's strings read when the context was made; empty before.
    const char* GetGLVendor() const { return m_Vendor.GetCString(); }
    const char* GetGLRenderer() const { return m_Renderer.GetCString(); }
    const char* GetGLVersion() const { return m_Version.GetCString(); }

    // Makes the context current (false without one). ClearCurrent puts back what was current on the
    // thread before, so that a host drawing its own OpenGL on this thread keeps its context.
    bool MakeCurrent();
    void ClearCurrent();

    bool HasContext() const;
    // The X window the view draws through; 0 before it is made.
    unsigned long GetGLWindow() const;
    // Samples per pixel of the chosen frame-buffer configuration (0 without multisampling).
    int32_t GetSampleCount() const;

private:
    friend struct SOpenGLViewNative;
    // Makes the window and the context once the view's top level has an X window.
    bool EnsureSurface();
    void FollowView();
    void OnExposed();
    void OnVisibilityChanged() { FollowView(); }
    // The view went to another top level (or none): the GL window goes with it.
    void OnWindowChanged();
    void ReshapeNow();

    std::unique_ptr<CX11GLSurface> m_pSurface;
    Tarsk::Core::CCharString m_Vendor;
    Tarsk::Core::CCharString m_Version;
    Tarsk::Core::CCharString m_Renderer;
    Tarsk::Core::TCommand<COpenGLWidgetBase> m_VisibilityCommand;
    Tarsk::Core::TCommand<COpenGLWidgetBase> m_WindowCommand;
};

}  // namespace Tarsk::GUI::OpenGL
